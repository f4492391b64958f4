#pragma once
// What tests observe of a document's Verify and Start while they wait; the program and the tools
// never include this header (the seller sees the sheets themselves).

#include "shell/QMBDocumentSubmission.h"

class QMBDocumentSubmissionForTesting
{
public:
    // The sheet that says Verify or Start waits for the keyring; null when none waits.
    static QMProgressPanelController* keyringWaitPanel(const QMBDocumentSubmission& submission)
    {
        return submission.m_keyringWait.get();
    }
    // The sheet that says Verify or Start waits for another program to let go of the category
    // data; null when none waits.
    static QMProgressPanelController* categoryDataWaitPanel(const QMBDocumentSubmission& submission)
    {
        return submission.m_categoryDataWait.get();
    }
};
