#pragma once
// The graphics and sound stacks under SDL load drivers of their own (GL,
// Vulkan, PulseAudio modules) and unload them again as SDL shuts down. Memory
// such a driver keeps for the life of the process then looks lost to a leak
// checker that runs at exit, with no name for where it came from. Pinned,
// every library stays loaded until the process ends, as the system would
// have it anyway a moment later, and a leak checker sees their memory for
// what it is: still referenced.

namespace quilvan {

// Marks every shared library loaded now as never to be unloaded.
void KeepLoadedLibrariesUntilExit();

}  // namespace quilvan
