// The SDK's command table (lib/log/commands.def) and the virtual printer's
// own copy (emulator/model/commands.def) name the same commands with the same
// bytes, labels and parameter lengths. The printer keeps its copy as an
// independent model; this is what stops the two from drifting apart.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include "log/command_labels.h"

namespace {

// number, group, label, parameter length
using Row = std::tuple<int, int, std::string, int>;

std::multiset<Row> sdkRows()
{
    using namespace zyl;
    return {
#define ZYL_COMMAND(id, number, group, label, paramLength, response) Row{number, group, label, paramLength},
#include "log/commands.def"
#undef ZYL_COMMAND
    };
}

std::multiset<Row> printerRows()
{
    return {
#define ZYL_COMMAND(name, number, group, label, length) Row{number, group, label, length},
#include "commands.def"
#undef ZYL_COMMAND
    };
}

TEST(CommandTable, SdkAndVirtualPrinterListTheSameCommands)
{
    const std::multiset<Row> sdk = sdkRows();
    const std::multiset<Row> printer = printerRows();
    for (const Row &row : sdk)
        EXPECT_EQ(printer.count(row), 1u)
            << "the virtual printer lacks or repeats " << std::get<2>(row) << " (0x" << std::hex << std::get<0>(row)
            << ", 0x" << std::get<1>(row) << std::dec << ", length " << std::get<3>(row) << ")";
    for (const Row &row : printer)
        EXPECT_EQ(sdk.count(row), 1u) << "the SDK lacks or repeats " << std::get<2>(row) << " (0x" << std::hex
                                      << std::get<0>(row) << ", 0x" << std::get<1>(row) << std::dec << ", length "
                                      << std::get<3>(row) << ")";
    EXPECT_EQ(sdk.size(), printer.size());
}

}  // namespace
