#include "line_search.h"

bool line_contains(const std::string& line, const std::string& such_entitaet)
{
    // find() reports the empty text at position 0 even in an empty line;
    // demanding a position inside the line keeps empty lines from matching.
    return line.find(such_entitaet) < line.size();
}
