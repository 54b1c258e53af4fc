#pragma once
// Per-test state of the frame's row tests: a hive of its own, a host window with a frame started
// with the connection panel off, and the texts of every message box shown. A Qt Test class
// derives from it and calls BeginSuite() in initTestCase(), BeginTest() in init() and EndTest() in
// cleanup().

#include "app/Parameters.h"
#include "widgets/MessageSeam.h"
#include "config_frame/TFAppConfig.h"
#include "config_frame/WindowGeometry.h"
#include "tests/support/TempHive.h"

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <optional>

class HostedFrame {
protected:
    void BeginSuite() {
        SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", ">> Configuration >>");
        sink_.emplace([this](const QString& text) { messages_ << text; });
        desktop_.emplace(QRect(0, 0, 1920, 1080));
    }
    void BeginTest() {
        messages_.clear();
        hive_ = std::make_unique<TempHive>();
        NewFrame();
    }
    void EndTest() {
        window_.reset();
        hive_.reset();
    }
    // A new host window and frame on the same hive, as when the program starts again.
    void NewFrame() {
        window_ = std::make_unique<QWidget>();
        frame_ = new TFAppConfig(window_.get());
        QVERIFY(frame_->Inicialitzar(window_.get(), false, 550, 605));
    }

    std::unique_ptr<TempHive> hive_;
    std::unique_ptr<QWidget> window_;
    TFAppConfig* frame_ = nullptr;  // owned by window_
    QStringList messages_;
    // Overrides for the whole suite, undone with the test object.
    std::optional<ScopedMessageSink> sink_;
    std::optional<ScopedVirtualDesktop> desktop_;
};
