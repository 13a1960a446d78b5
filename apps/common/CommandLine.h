#pragma once
// What the headless apps share on the command line: their exit codes, a number check that also
// refuses NaN and infinities (CLI11's Range and PositiveNumber let NaN through), and parsing that
// maps every bad command line to the documented usage code instead of CLI11's own codes.

#include <cmath>
#include <string>

#include <CLI/CLI.hpp>

namespace orvoapp
{

inline constexpr int k_exitOk = 0;
inline constexpr int k_exitFailed = 1;  // the run itself failed (errors logged, a check missed)
inline constexpr int k_exitUsage = 2;   // bad options or unreadable input files

// A finite number in [a_min, a_max].
inline CLI::Validator FiniteRange(double a_min, double a_max)
{
    const std::string description = "finite number in [" + std::to_string(a_min) + ", " + std::to_string(a_max) + "]";
    return CLI::Validator(
        [a_min, a_max](std::string& a_text) -> std::string
        {
            double value = 0.0;
            if (!CLI::detail::lexical_cast(a_text, value) || !std::isfinite(value) || value < a_min ||
                value > a_max)
            {
                return "Value " + a_text + " is not a finite number in [" + std::to_string(a_min) + ", " +
                       std::to_string(a_max) + "]";
            }
            return {};
        },
        description);
}

// Parses a_argv. Returns -1 to go on, otherwise the code to exit with: 0 after --help, k_exitUsage
// (with CLI11's message on stderr) for a bad command line.
inline int ParseCommandLine(CLI::App& a_app, int a_argc, char** a_argv)
{
    try
    {
        a_app.parse(a_argc, a_argv);
    }
    catch (const CLI::ParseError& error)
    {
        return a_app.exit(error) == 0 ? k_exitOk : k_exitUsage;
    }
    return -1;
}

}  // namespace orvoapp
