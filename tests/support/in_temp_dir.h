// A GoogleTest fixture that runs each test inside a fresh temporary folder with an empty res/ in
// it (the track store reads res/... relative to the working directory); the folder is removed
// afterwards. Files are written and read with the helpers of test_files.h.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_files.h"

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_show_folder("tracks");
        ASSERT_FALSE(dir_.empty());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;

private:
    std::filesystem::path previous_;
};
