#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// Qt's model tester over a model while this lives: it checks the model after every signal the
// model sends. Its findings are logged as warnings; they are kept here for the test to expect
// none. One at a time, main thread only.
class CheckedModel {
public:
    explicit CheckedModel(QAbstractItemModel* model) {
        held() = &failures_;
        forward() = qInstallMessageHandler(&CheckedModel::handle);
        tester_ =
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~CheckedModel() {
        tester_.reset();
        qInstallMessageHandler(forward());
        held() = nullptr;
    }
    CheckedModel(const CheckedModel&) = delete;
    CheckedModel& operator=(const CheckedModel&) = delete;

    const QStringList& failures() const { return failures_; }

private:
    static QStringList*& held() {
        static QStringList* list = nullptr;
        return list;
    }
    static QtMessageHandler& forward() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (held() && type == QtWarningMsg && context.category && qstrcmp(context.category, "qt.modeltest") == 0)
            held()->append(message);
        else if (forward())
            forward()(type, context, message);
    }

    QStringList failures_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};
