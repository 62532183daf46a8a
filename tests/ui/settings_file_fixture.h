// Fixture for window tests: a private settings file with chosen contents, and a check that every
// dialog answer a test queued was used.
#pragma once

#include "core/config/config_manager.h"
#include "support/test_support.h"
#include "ui/modal_dialogs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

class SettingsFileTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(modal::clear_answers(), 0) << "a queued answer was not used"; }

    // A ConfigManager read from a settings file holding `yaml`.
    ConfigManager& config_with(const QByteArray& yaml)
    {
        testing_support::write_file(dir.filePath("user_config.yaml"), yaml);
        config.emplace(dir.filePath("user_config.yaml"));
        return *config;
    }

    QTemporaryDir dir;
    std::optional<ConfigManager> config;
};
