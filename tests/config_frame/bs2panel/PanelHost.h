#pragma once
// A frame started with the BioStar 2 connection panel on, in a host window of its own, plus one
// row the host adds afterwards (to see which items the panel's states show). Needs the test's
// identity and hive set up first.

#include "widgets/ControlTags.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

struct PanelHost {
    QWidget window;
    TFAppConfig* frame = new TFAppConfig(&window);
    bool result = frame->Inicialitzar(&window, true, 550, 605);
    TListBoxItem* row = nullptr;
    PanelHost() {
        frame->API_Field("extra", "Extra", "", false);
        row = frame->lbiSettings.back();
    }
    QString Header() const { return frame->L_bs2_api_header->text(); }
    QColor HeaderColour() const { return frame->L_bs2_api_header->palette().color(QPalette::WindowText); }
    bool Confirmed() const { return Tag(frame->LBI_bs2_api) == 1; }
};
