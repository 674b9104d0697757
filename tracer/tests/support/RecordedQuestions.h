#pragma once
// The operator's answers to a saving command, given in advance, and what the
// command asked and reported.

#include "tracer/core/CurveFiles.h"

#include <QFile>

#include <vector>

namespace gx514test {

struct TRecordedQuestions {
    bool Answer = true;
    std::vector<QString> Asked, Infos, Errors;

    gx514::TSaveQuestions Functions()
    {
        return {[this](const QString& q) {
                    Asked.push_back(q);
                    return Answer;
                },
                [this](const QString& t) { Infos.push_back(t); }, [this](const QString& t) { Errors.push_back(t); }};
    }
};

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace gx514test
