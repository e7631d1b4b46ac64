#pragma once

#include "common/errorreport.h"
#include "main_form.h"
#include "recorded_errors.h"
#include "playlist/playlist.h"

#include <QListWidget>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A main window whose loads are recorded instead of opened (the media control is not what these
// tests are about), and whose error boxes are recorded instead of shown.
class PlaylistWindowTest : public ::testing::Test {
protected:
    void SetUp() override { w = makeWindow(); }
    void TearDown() override { w.reset(); }

    // A main window whose loads go to `loads` (failing for `failingPaths`).
    std::unique_ptr<TfMain> makeWindow()
    {
        velmora::MainWindowSeams seams;
        seams.loadClip = [this](const QString& path) {
            loads << path;
            if (failingPaths.contains(path)) throw VelmoraError("Cannot open \"" + path + "\": test failure");
        };
        return std::make_unique<TfMain>(report, std::move(seams));
    }

    QStringList entries() const
    {
        QStringList out;
        for (int i = 0; i < form(w)->lbPlayList->count(); ++i) out << form(w)->lbPlayList->item(i)->text();
        return out;
    }

    int selectedRow() const
    {
        const auto rows = form(w)->lbPlayList->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    testsupport::RecordedErrors report;
    QStringList& errors = report.texts;
    std::unique_ptr<TfMain> w;
    QStringList loads;
    QStringList failingPaths;
};
