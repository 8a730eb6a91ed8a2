#pragma once
// What the Windows side of the platform files share.

namespace quilvan::native {

// The errno that stands for a Windows error code (GetLastError).
int ErrnoOf(unsigned long error);

}  // namespace quilvan::native
