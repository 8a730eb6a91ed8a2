// The support code of the tests (kept in a *_test.cpp so the test binary picks it up).
#ifdef _WIN32
#include <windows.h>
// winbase.h's old Yield() macro would stand in for the host's Yield.
#undef Yield
#else
#include <sys/wait.h>
#endif

#include <cstdio>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "platform/native_file.h"
#include "support/rig.h"

namespace quilvan::test {

// Provides the scratch directories, the in-process musicdisk and the child-process runs that tests
// share. A child writes its output to files in a TempDir made for that run, and they are read into
// a RunResult before the directory goes. RunQuilvan assembles script and arguments into an env
// command for RunProgram; a POSIX shell runs it, while the Windows branch interprets env itself
// before creating the process. A Rig runs inside the test instead, where a ProgramExit exception
// carries the exit code that ExitCodeOf returns.
TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quilvan-test-" + std::to_string(native::ProcessId()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Removal needs the owner's rights, so they are added back first, on path_ itself and not on
    // what lies below it. Both calls take ec, so a failure does not throw out of the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

Rig::Rig(MachineOptions options, std::vector<ScriptCommand> script)
    : host(std::move(script)), machine(host, std::move(options)), program{machine, {}} {
    // The callback holds this, so a Rig must stay at the address where it was built; MusicRig
    // keeps its own behind a unique_ptr.
    host.SetScreenSource([this] {
        Cursor none;
        return machine.display.View(none);
    });
}

std::vector<ScriptCommand> Script(const std::string& text) {
    std::vector<ScriptCommand> commands;
    std::string error;
    // ASSERT_TRUE cannot be used in a function that returns a value. The test is marked failed but
    // goes on with whatever commands holds.
    EXPECT_TRUE(ParseScript(text, commands, error)) << error;
    return commands;
}

int ExitCodeOf(const std::function<void()>& fn) {
    try {
        // Other exceptions pass through to the caller.
        fn();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, just like one of zero bytes.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
#ifndef _WIN32
std::string Quote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
#endif
}  // namespace

#ifdef _WIN32
namespace {

// One argument as the C runtime's parser reads it back: in quotes, with the
// backslashes before a quote (and before the closing one) doubled.
std::wstring QuoteArgument(const std::wstring& a) {
    std::wstring q = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // One backslash before a quote becomes 2 * 1 + 1 = 3, the last of them escaping the quote;
        // before another character the count stays as it was.
        q.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        q += c;
    }
    // A trailing backslash, as in C:\dir\, is written twice, or it would escape the closing quote.
    q.append(2 * slashes, L'\\');
    return q + L"\"";
}

HANDLE Inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The programs are started directly (there is no POSIX shell): "env" is
// understood as far as the tests use it, -u NAME and NAME=VALUE before the
// program. Its environment is this process's with those changes.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir) {
    std::vector<std::string> words = args;
    std::string program = binary;
    std::vector<std::pair<std::wstring, std::wstring>> changes;  // empty value: unset
    if (binary == "env") {
        std::size_t i = 0;
        // For -u DISPLAY -u WAYLAND_DISPLAY prog --x the loop stops at i = 4, the program's word;
        // five words are then erased and --x stays as the argument.
        for (; i < words.size(); ++i) {
            if (words[i] == "-u" && i + 1 < words.size()) {
                changes.emplace_back(native::PathFromUtf8(words[++i]).wstring(), L"");
            } else if (const auto eq = words[i].find('='); eq != std::string::npos && eq > 0) {
                changes.emplace_back(native::PathFromUtf8(words[i].substr(0, eq)).wstring(),
                                     native::PathFromUtf8(words[i].substr(eq + 1)).wstring());
            } else {
                break;
            }
        }
        program = i < words.size() ? words[i] : "";
        // With no program word i equals the size, and the min keeps the erase within the vector.
        words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, words.size())));
    }
    // The environment block: this process's, changed.
    std::vector<std::wstring> env;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        // The block is a run of zero-terminated strings closed by an empty one.
        for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) env.emplace_back(e);
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        // The old entry goes before the new one is added, so a name never stands twice. Windows
        // ignores case in these names, and the check for = keeps PATH from matching PATHEXT.
        std::erase_if(env, [&](const std::wstring& e) {
            return e.size() > name.size() && e[name.size()] == L'=' &&
                   ::_wcsnicmp(e.c_str(), name.c_str(), name.size()) == 0;
        });
        if (!value.empty()) env.push_back(name + L"=" + value);
    }
    std::wstring envBlock;
    for (const std::wstring& e : env) envBlock += e + L'\0';
    envBlock += L'\0';

    // The words are UTF-8, as the programs take them from the wide command line.
    std::wstring command = QuoteArgument(native::PathFromUtf8(program).wstring());
    for (const std::string& a : words) command += L" " + QuoteArgument(native::PathFromUtf8(a).wstring());
    TempDir io;
    RunResult r;
    HANDLE in = Inheritable(native::kNullDevice, GENERIC_READ, OPEN_EXISTING);
    HANDLE out = Inheritable(io / "out", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = Inheritable(io / "err", GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    DWORD startError = 0;
    const std::wstring dir = workDir.empty() ? std::wstring() : workDir.wstring();
    // CreateProcessW may write into the command line, hence the mutable buffer. The TRUE lets the
    // child inherit the three handles, and the flag says that the environment block is wide.
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                         envBlock.data(), dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
        ::WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        r.exitCode = static_cast<int>(code);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    } else {
        // Read at once, since later calls may overwrite the error.
        startError = ::GetLastError();
        r.exitCode = 127;
    }
    // Closed before TempDir removes the files: they were opened without delete sharing, so an open
    // handle would block that.
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    r.out = Slurp(io / "out");
    r.err = Slurp(io / "err");
    // A program that did not start says so, for the test's message.
    if (startError) r.err += program + ": not started (Windows error " + std::to_string(startError) + ")\n";
    return r;
}
#else
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir) {
    TempDir io;
    std::string cmd;
    // When cd fails, the program is not run, and the output files, whose redirections belong to
    // the program, are never made.
    if (!workDir.empty()) cmd += "cd " + Quote(workDir.string()) + " && ";
    cmd += Quote(binary);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote((io / "out").string()) + " 2>" + Quote((io / "err").string()) + " </dev/null";
    RunResult r;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(io / "out");
    r.err = Slurp(io / "err");
    return r;
}
#endif

RunResult RunQuilvan(const std::vector<std::string>& args, const std::string& script,
                     const std::filesystem::path& workDir) {
    TempDir io;
    std::vector<std::string> all;
    if (!script.empty()) {
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the child starts.
        std::ofstream(io / "script.txt") << script;
        all = {"--script", (io / "script.txt").string()};
    }
    all.insert(all.end(), args.begin(), args.end());
    // No display: a run without --headless that ends badly would wait in a
    // message box for a click on the developer's desktop.
    all.insert(all.begin(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", QUILVAN_BINARY});
    return RunProgram("env", all, workDir);
}

std::filesystem::path DemoDisk() { return std::filesystem::path(QUILVAN_BINARY).parent_path() / "demo"; }

void CopyDemoDisk(const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    // A failed ASSERT returns from this function only; the calling test continues unless it checks
    // for the failure.
    ASSERT_TRUE(fs::exists(DemoDisk() / kDataFile)) << "no demo disk at " << DemoDisk();
    // Subdirectories are not copied, and the target directory must already exist, since copy_file
    // does not make it.
    for (const auto& f : fs::directory_iterator(DemoDisk()))
        if (f.is_regular_file() && f.path().filename() != kTempFile)
            fs::copy_file(f.path(), to / f.path().filename(), fs::copy_options::overwrite_existing);
}

}  // namespace quilvan::test
