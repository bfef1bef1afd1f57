#pragma once

// The one place where the tests learn how the platform treats text files.
// Windows text mode folds a carriage return and line feed into one line end
// and takes a Ctrl-Z byte for the end of the file, and no folder opens as a
// file; Linux keeps every byte, and opens a folder but cannot read it.
#ifdef _WIN32
inline constexpr bool text_mode_folds_crlf = true;
inline constexpr bool text_mode_ends_at_ctrl_z = true;
inline constexpr bool folder_opens_as_file = false;
#else
inline constexpr bool text_mode_folds_crlf = false;
inline constexpr bool text_mode_ends_at_ctrl_z = false;
inline constexpr bool folder_opens_as_file = true;
#endif
