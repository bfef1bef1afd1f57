#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each test of a table after the name of its row.
struct row_name {
    template <class Row> std::string operator()(const testing::TestParamInfo<Row>& row) const { return row.param.name; }
};
