// The yardstick for zorp's whole-process cost: the plainest way to hold a
// file in memory as lines and look for a text in them.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cout << "getline_loader <in_filename> <text>" << std::endl;
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    const std::string text = argv[2];
    bool found = false;
    for (const std::string& entry : lines) {
        if (entry.find(text) != std::string::npos) {
            found = true;
            break;
        }
    }
    std::cout << (found ? "gefunden!" : "nicht gefunden") << std::endl;
    return 0;
}
