# cmake -DIN=file -DOUT=file -P crlf.cmake: a copy of a text file with CR LF
# line ends, for the editors of a Windows user.
file(READ ${IN} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
