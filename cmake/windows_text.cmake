# cmake -DIN=file -DOUT=file -P windows_text.cmake: a copy of a text file as
# the editors of a Windows user read it: CR LF line ends, and a UTF-8 byte
# order mark, without which the Notepad of Windows before 10 1903 takes
# UTF-8 for the ANSI code page. A manual page rendered as text names itself
# zorp.exe instead of by the section number that Windows has no use for.
file(READ ${IN} text)
string(REPLACE "ZORP(1)" "zorp.exe" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${OUT} "${byte_order_mark}${text}")
