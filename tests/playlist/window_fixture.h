#pragma once

#include "common/errorreport.h"
#include "main_form.h"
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
    void SetUp() override
    {
        velmora::setClipLoaderForTests([this](TfMain& window, const QString& path) {
            ASSERT_EQ(&window, w.get());
            loads << path;
            if (failingPaths.contains(path)) throw VelmoraError("Cannot open \"" + path + "\": test failure");
        });
        setErrorSinkForTests([this](const QString& text) { errors << text; });
        w = std::make_unique<TfMain>();
    }

    void TearDown() override
    {
        w.reset();
        velmora::setClipLoaderForTests({});
        setErrorSinkForTests({});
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

    std::unique_ptr<TfMain> w;
    QStringList loads;
    QStringList errors;
    QStringList failingPaths;
};
