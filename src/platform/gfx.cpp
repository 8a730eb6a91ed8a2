// Mode setting, detection and the mouse driver of the graphics kit.
#include "platform/gfx.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/machine.h"

namespace quilvan {

int GraphicsKit::SetMode640() {
    machine_.SetVideoMode(VideoMode::Svga640x480);
    return 1;
}

int GraphicsKit::SetMode320() {
    machine_.SetVideoMode(VideoMode::Vga320x200);
    return 1;
}

void GraphicsKit::SetTextMode() {
    // The kit removes its mouse handler before it leaves graphics.
    MouseExit();
    machine_.SetVideoMode(VideoMode::Text80x25);
}

void GraphicsKit::WaitRetrace(int count) {
    for (int i = 0; i < count; ++i) machine_.WaitRetraceStart();
}

void GraphicsKit::FillScreen(int colour) {
    if (machine_.display.Mode() == VideoMode::Text80x25) return;
    machine_.display.Clear(static_cast<std::uint8_t>(colour));
}

// The 8x14 font is built in; there is nothing to load.
void GraphicsKit::FontInit() {}

void GraphicsKit::GetFontSize(std::int16_t& width, std::int16_t& height) const {
    width = 8;
    height = 14;
}

void GraphicsKit::MouseEnter() {
    // Installing the handler resets the driver: whole screen, pointer centred, cursor hidden.
    Mouse& m = machine_.mouse;
    m.installed = true;
    m.visible = false;
    m.buttons = 0;
    m.unseenPresses = 0;
    m.Confine(0, 0, machine_.display.Width() - 1, machine_.display.Height() - 1);
    lastMouseX_ = lastMouseY_ = lastButtons_ = -1;
    machine_.host.PointerPlaced(m.x, m.y);
}

void GraphicsKit::MouseExit() {
    Mouse& m = machine_.mouse;
    if (m.visible) machine_.display.Touch();
    m.installed = false;
    m.visible = false;
}

void GraphicsKit::MouseShow() {
    Mouse& m = machine_.mouse;
    if (!m.installed || m.visible) return;
    m.visible = true;
    machine_.display.Touch();
}

void GraphicsKit::MouseHide() {
    Mouse& m = machine_.mouse;
    if (!m.visible) return;
    m.visible = false;
    machine_.display.Touch();
}

void GraphicsKit::MouseRange(int x1, int y1, int x2, int y2) {
    machine_.mouse.Confine(x1, y1, x2, y2);
    if (machine_.mouse.visible) machine_.display.Touch();
    if (machine_.mouse.installed) machine_.host.PointerPlaced(machine_.mouse.x, machine_.mouse.y);
}

void GraphicsKit::MouseStatus(int& x, int& y, int& buttons) {
    machine_.PumpEvents();
    const Mouse& m = machine_.mouse;
    x = m.x;
    y = m.y;
    buttons = m.buttons | m.unseenPresses;
    machine_.mouse.unseenPresses = 0;
    // Asking again and getting the same answer is idle polling: give the host the time.
    if (x == lastMouseX_ && y == lastMouseY_ && buttons == lastButtons_)
        machine_.Yield(Machine::PollSite::Mouse);
    else machine_.InputSeen();
    lastMouseX_ = x;
    lastMouseY_ = y;
    lastButtons_ = buttons;
}

int GraphicsKit::DetectCpu() {
    if (machine_.options.cpu > 0) return machine_.options.cpu;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return CpuClassOfSignature(eax);
#endif
    return 686;
}

int CpuClassOfSignature(std::uint32_t signature) {
    // Family 15 was the last the four-bit field could name: from the Pentium 4
    // and the Athlon 64 on, processors add the extended family to it.
    int family = static_cast<int>((signature >> 8) & 0xF);
    if (family == 15) family += static_cast<int>((signature >> 20) & 0xFF);
    if (family == 5) return 586;
    return family * 100 + 86;
}

int GraphicsKit::DetectVideoChipset() {
    if (chipset_ < 0) {
        // Any 640x480x256 display the host can give counts as a supported chipset.
        const bool svga = !machine_.options.noSvga && machine_.host.HasSvga();
        chipset_ = svga ? kEmulatedChipset : 0;
    }
    return chipset_;
}

int GraphicsKit::GetVideoMemory() {
    if (chipset_ < 0) DetectVideoChipset();
    return chipset_ >= 1 && chipset_ <= 20 ? 1024 : 0;
}

int GraphicsKit::DetectMouse() {
    machine_.mouse.buttons = machine_.mouse.unseenPresses = 0;
    if (machine_.options.noMouse || !machine_.host.HasPointer()) return 0;
    return 2;
}

}  // namespace quilvan
