#pragma once

// The one place where the tests learn how the platform treats text files.
// Windows text mode folds a carriage return and line feed into one line end
// and takes a Ctrl-Z byte for the end of the file, and no folder opens as a
// file; Linux keeps every byte, and opens a folder but cannot read it. A
// build with ZORP_WINDOWS_TEXT_RULES applies Windows' text rules on Linux,
// whose C runtime keeps every byte all the same.
#if defined(_WIN32) || defined(ZORP_WINDOWS_TEXT_RULES)
inline constexpr bool text_mode_folds_crlf = true;
inline constexpr bool text_mode_ends_at_ctrl_z = true;
#else
inline constexpr bool text_mode_folds_crlf = false;
inline constexpr bool text_mode_ends_at_ctrl_z = false;
#endif
#ifdef _WIN32
inline constexpr bool folder_opens_as_file = false;
inline constexpr bool c_runtime_text_mode_is_windows = true;
#else
inline constexpr bool folder_opens_as_file = true;
inline constexpr bool c_runtime_text_mode_is_windows = false;
#endif
