#include "line_search.h"

bool line_contains(std::string_view line, std::string_view such_entitaet)
{
    // find() reports the empty text at position 0 even in an empty line;
    // demanding a position inside the line keeps empty lines from matching.
    return line.find(such_entitaet) < line.size();
}

// Lines outside, forms inside: the scan ends at the first line that holds
// any form, whichever it is.
bool any_line_contains(const line_list& lines, std::span<const std::string> such_entitaet_forms)
{
    for (const entry_block& block : lines.entry_blocks) {
        for (const std::string_view line : block) {
            for (const std::string& form : such_entitaet_forms) {
                if (line_contains(line, form)) {
                    return true;
                }
            }
        }
    }
    return false;
}
