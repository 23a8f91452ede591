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

// Keeps the event loop running, as a modal dialog's own loop would, until `closeWhen` holds
// (checked every few milliseconds) or, at the latest, for `limitMilliseconds`.
inline void SpinModalLoop(const std::function<bool()> &closeWhen, int limitMilliseconds = 20000) {
    if (!closeWhen)
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (closeWhen())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(limitMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct TShownMessage {
    QWidget *Owner;
    QString Text;
    QString Caption;
    TMessageKind Kind;
    QString Details;
};

class TFakeMessageBoxes final : public TMessageBoxes {
public:
    std::vector<TShownMessage> Shown;
    // Runs when a box opens, before its loop spins: a look at the program at that moment.
    std::function<void()> OnShow;
    // While unset the box closes at once; otherwise it stays open, running events, until true.
    std::function<bool()> CloseWhen;

    void Show(QWidget *owner, const QString &text, const QString &caption, TMessageKind kind,
              const QString &details) override {
        Shown.push_back({owner, text, caption, kind, details});
        if (OnShow)
            OnShow();
        SpinModalLoop(CloseWhen);
    }
};

class TFakeOpenPictureDialog final : public TOpenPictureDialog {
public:
    // Answers in turn; nothing scripted means cancel.
    std::deque<std::optional<QString>> Answers;
    std::vector<QWidget *> Owners;
    // Every name the window said was chosen, in order.
    std::vector<QString> Chosen;
    std::function<void()> OnClose;
    std::function<bool()> CloseWhen;

    std::optional<QString> Execute(QWidget *owner) override {
        Owners.push_back(owner);
        SpinModalLoop(CloseWhen);
        std::optional<QString> answer;
        if (!Answers.empty()) {
            answer = Answers.front();
            Answers.pop_front();
        }
        if (OnClose)
            OnClose();
        return answer;
    }

    void PictureChosen(const QString &fileName) override { Chosen.push_back(fileName); }
};

class TFakeSaveFileDialog final : public TSaveFileDialog {
public:
    // Answers in turn; nothing scripted means cancel.
    std::deque<std::optional<TSaveChoice>> Answers;
    std::vector<QString> Captions;
    std::vector<QStringList> Filters;

    std::optional<TSaveChoice> Execute(QWidget *, const QString &caption,
                                       const QStringList &filters) override {
        Captions.push_back(caption);
        Filters.push_back(filters);
        std::optional<TSaveChoice> answer;
        if (!Answers.empty()) {
            answer = Answers.front();
            Answers.pop_front();
        }
        return answer;
    }
};

} // namespace dizerivuz
