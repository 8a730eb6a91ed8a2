#pragma once
// Where the program's lines are seen. A Windows program with a window has no
// console of its own: started from a console, it writes to that one; started
// from the Explorer, its fatal lines are seen only in a message box.

namespace quilvan::native {

// Standard output and error go to the console of the process that started
// this one, when they lead nowhere else, and carry the program's bytes as
// they are, without a carriage return put before each line feed (Windows;
// nothing to do on POSIX systems, where they are inherited as they are).
void AttachToTerminal();

// Whether lines on standard error reach someone: a console, or a file or
// pipe they were sent to. On POSIX systems only a terminal can be told (a
// desktop's menu sends them to a log no one reads), so a window run that is
// not started from one shows its box too.
bool ErrorsAreSeen();

}  // namespace quilvan::native
