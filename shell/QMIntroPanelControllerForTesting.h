#pragma once
// What tests put in place of the first-start assistant's end, and what they read on its pages; the
// program and the tools never include this header (the program quits when the assistant's window
// is closed).

#include "shell/QMIntroPanelController.h"

#include <functional>
#include <utility>

class QMIntroPanelControllerForTesting
{
public:
    // What closing the window does, in place of quitting the program.
    static void setCloseHandler(QMIntroPanelController& assistant, std::function<void()> handler)
    {
        assistant.m_closeHandler = std::move(handler);
    }
    // The text saying why the categories could not be downloaded.
    static QLabel* getCategoriesErrorTextField(const QMIntroPanelController& assistant)
    {
        return assistant.m_getCategoriesErrorTextField;
    }
};
