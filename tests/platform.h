#pragma once

// The one place where the tests learn how the platform treats text files.
// Windows folds a carriage return and line feed into one line end when
// reading and can open no folder as a file; Linux keeps every byte, opens a
// folder but cannot read it.
#ifdef _WIN32
inline constexpr bool text_mode_folds_crlf = true;
inline constexpr bool folder_opens_as_file = false;
#else
inline constexpr bool text_mode_folds_crlf = false;
inline constexpr bool folder_opens_as_file = true;
#endif
