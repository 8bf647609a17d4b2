#include <string>
#include <vector>

#include <kesmo/app/startup/command_line.hpp>
#include <kesmo/app/startup/run.hpp>

int main(int argc, char** argv) {
    // The program's own path is not an argument.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return kesmo::app::run(kesmo::app::scan_command_line(arguments));
}
