#pragma once

#include "Dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QEventLoop>
#include <QString>
#include <QTimer>

namespace dizerivuz {

// Keeps the event loop running for a while, as a modal dialog's own loop would.
inline void SpinModalLoop(int milliseconds) {
    if (milliseconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct TShownMessage {
    QWidget *Owner;
    QString Text;
    QString Caption;
    TMessageKind Kind;
};

class TFakeMessageBoxes final : public TMessageBoxes {
public:
    std::vector<TShownMessage> Shown;
    // Runs when a box opens, before its loop spins: a look at the program at that moment.
    std::function<void()> OnShow;
    int SpinMilliseconds = 0;

    void Show(QWidget *owner, const QString &text, const QString &caption,
              TMessageKind kind) override {
        Shown.push_back({owner, text, caption, kind});
        if (OnShow)
            OnShow();
        SpinModalLoop(SpinMilliseconds);
    }
};

class TFakeOpenPictureDialog final : public TOpenPictureDialog {
public:
    // Answers in turn; nothing scripted means cancel.
    std::deque<std::optional<QString>> Answers;
    std::vector<QWidget *> Owners;
    std::function<void()> OnClose;
    int SpinMilliseconds = 0;

    std::optional<QString> Execute(QWidget *owner) override {
        Owners.push_back(owner);
        SpinModalLoop(SpinMilliseconds);
        std::optional<QString> answer;
        if (!Answers.empty()) {
            answer = Answers.front();
            Answers.pop_front();
        }
        if (OnClose)
            OnClose();
        return answer;
    }
};

} // namespace dizerivuz
