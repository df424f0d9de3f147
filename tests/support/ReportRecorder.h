#pragma once
// Test helper without widgets: while it lives, the foundation's reports are
// recorded here instead of being shown, and the handlers in place before come
// back when it ends.
#include "ReportHooks.h"

#include <QList>
#include <QStringList>

class ReportRecorder {
public:
    ReportRecorder() : m_before(ReportHandlers())
    {
        Dialogs().clear();
        Boxes().clear();
        SetReportHandlers({[](const TErrorReport &r) { Dialogs().append(r); },
                           [](const QString &text) { Boxes().append(text); }});
    }
    ~ReportRecorder() { SetReportHandlers(m_before); }
    ReportRecorder(const ReportRecorder &) = delete;
    ReportRecorder &operator=(const ReportRecorder &) = delete;

    // The "System Error" reports and the error-box texts, in their order.
    static QList<TErrorReport> &Dialogs()
    {
        static QList<TErrorReport> list;
        return list;
    }
    static QStringList &Boxes()
    {
        static QStringList list;
        return list;
    }

private:
    TReportHandlers m_before;
};
