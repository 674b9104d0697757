#pragma once
// Answers modal dialogs from inside their own event loops: each step runs
// once the top modal window is of its type and ready, in the order given.
// A dialog still open after the steps ran out is a failure and is closed.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace zvtest {

class ModalDriver {
public:
    ModalDriver()
    {
        poll_.setInterval(0);
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        // A dialog nobody answers must not hang the run.
        watchdog_.setInterval(10000);
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            if (!QApplication::activeModalWidget())
                return;
            ADD_FAILURE() << "modal dialog left open, " << steps_.size() << " step(s) left";
            steps_.clear();
            while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->done(QDialog::Rejected);
        });
        watchdog_.start();
    }
    ~ModalDriver() { EXPECT_TRUE(steps_.empty()) << steps_.size() << " dialog step(s) never ran"; }

    // `ready` says whether the dialog has come far enough (shown, laid out).
    // A step is taken off the list before it runs, so a dialog that its
    // action opens is answered by the next step.
    template <typename T>
    ModalDriver& Then(std::function<void(T&)> action, std::function<bool(T&)> ready = {})
    {
        Step step;
        step.ready = [ready = std::move(ready)](QWidget* top) {
            auto* d = qobject_cast<T*>(top);
            return d && d->isVisible() && (!ready || ready(*d));
        };
        step.run = [action = std::move(action)](QWidget* top) { action(*qobject_cast<T*>(top)); };
        steps_.push_back(std::move(step));
        poll_.start();
        return *this;
    }

private:
    struct Step {
        std::function<bool(QWidget*)> ready;
        std::function<void(QWidget*)> run;
    };

    void Poll()
    {
        QWidget* top = QApplication::activeModalWidget();
        if (steps_.empty() || !top || !steps_.front().ready(top))
            return;
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        if (steps_.empty())
            poll_.stop();
        step.run(top);
    }

    std::deque<Step> steps_;
    QTimer poll_;
    QTimer watchdog_;
};

}  // namespace zvtest
