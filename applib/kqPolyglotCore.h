#pragma once
// The translation engine: one core per process that owns the language folder,
// the list of languages found there, the current language and its open file;
// manager objects through which forms and code reach the core; and one
// translator object per form that translates its owner.
//
// A language is a file <folder><name>.lng (the extension in any letter case).
// A file that is not UTF-8 is read in the Windows code page of its language
// when the name is a decimal language identifier (1045.lng in 1250), else in
// Windows-1252. A file that is no language file (not 8-bit text, absurdly
// large) is not used and never written; the operator is told once per file.
// A form is translated from the section named after its class (without
// namespace); "Global" holds the texts code translates, "ResourceStrings" the
// texts looked up by number. Changing the language or the folder saves the
// open file when it was changed and translates every registered form again.
//
// The core is made on first use and lives until FinalizeUnit() (called at
// the end of the process at the latest), which saves a changed language file.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zv {

class TkqINIFile;
class TkqPolyglotManager;
class TkqPolyglotTranslator;

// How a section's entries reach a component and the objects it holds
// (applib/forms/kqPolyglotApply.h, handed in by a program with widgets);
// without it a component stays as it is.
using TkqSectionApplier = std::function<void(QObject* component, const QString& section, int codePage,
                                             const std::vector<std::pair<QString, QString>>& entries)>;
void SetSectionApplier(TkqSectionApplier applier);

// The class name without namespace, as the sections of the language file name it.
QString ClassNameOf(const QObject* object);

class TkqCorePolyglot {
public:
    // The one core: made on first use, none after FinalizeUnit().
    static TkqCorePolyglot* GetCorePolyglot();
    // Makes the core again after FinalizeUnit(); throws std::logic_error when
    // one exists.
    static void InitializeUnit();
    // Frees the core: the open language file is saved when it was changed.
    static void FinalizeUnit();

    ~TkqCorePolyglot();
    TkqCorePolyglot(const TkqCorePolyglot&) = delete;
    TkqCorePolyglot& operator=(const TkqCorePolyglot&) = delete;

    QString LangsDir() const;
    // Empty means the current folder; "\" is read as "/" and a trailing "/"
    // is added. A folder equal to the present one ignoring case changes nothing.
    void SetLangsDirCore(const QString& folder);
    QString CurrentLang() const;
    // Takes a language of the list (ignoring case) or the empty name (closes
    // the file); any other name changes nothing.
    void SetCurrentLangCore(const QString& name);
    int LangCount() const;
    // Language names sorted ignoring case. Throws std::out_of_range.
    QString LangName(int index) const;
    // Full name of the open language file; empty when none is open.
    QString LangFileName() const;

    // The decoded value, or `def` (decoded as well) when the key is missing;
    // `def` unchanged when no file is open.
    QString ReadTranslation(const QString& section, const QString& key, const QString& def) const;
    // Stores the value so that ReadTranslation gives it back; nothing without
    // an open file. Returns `value`.
    QString WriteTranslation(const QString& section, const QString& key, const QString& value);

    // Applies the section of the component's class to it.
    void TranslateComponent(QObject* component);
    // Looks the number up in section "ResourceStrings": the first key whose
    // part before the first "_" is that number.
    bool FindResourceString(int identifier, QString& text) const;

    void RegisterManager(TkqPolyglotManager* manager);
    void UnregisterManager(TkqPolyglotManager* manager);

    bool HookEnabled() const { return hookEnabled_; }
    void SetHookEnabled(bool enabled) { hookEnabled_ = enabled; }

private:
    struct LangEntry {
        QString name;
        QString path;
    };

    TkqCorePolyglot();
    void ScanLangs();
    void SelectLang(const QString& name);
    void OpenLangFile();
    void RetranslateAll();
    int IndexOfLang(const QString& name) const;

    mutable QRecursiveMutex dataLock_;
    mutable QRecursiveMutex managersLock_;
    QString current_;
    std::vector<LangEntry> langs_;
    std::unique_ptr<TkqINIFile> file_;
    std::vector<TkqPolyglotManager*> managers_;
    QString folder_;
    std::atomic<bool> hookEnabled_{false};
    QSet<QString> refusalsTold_;  // refused language files, told once each
};

// The text of a resource string: its entry in "ResourceStrings" of the
// current language while resource strings are translated, else `fallback`.
QString ResourceString(int identifier, const QString& fallback);

class TkqPolyglotManager : public QObject {
    Q_OBJECT
public:
    using LangChangingEvent =
        std::function<void(TkqPolyglotManager* sender, const QString& oldValue, const QString& newValue, bool& cancel)>;
    using NotifyEvent = std::function<void(TkqPolyglotManager* sender)>;

    explicit TkqPolyglotManager(QObject* owner = nullptr);
    ~TkqPolyglotManager() override;

    // Getters and ReadTranslation/WriteTranslation throw std::runtime_error
    // "Core polyglot is not assigned." without a core; the setters of the
    // folder and the language "Core multi lang is not assigned".
    QString LangsDir() const;
    void SetLangsDir(const QString& folder);
    QString CurrentLang() const;
    void SetCurrentLang(const QString& name);
    bool TranslateResourceStrings() const;
    void SetTranslateResourceStrings(bool enabled);
    int LangCount() const;
    QString LangName(int index) const;
    QString ReadTranslation(const QString& section, const QString& key, const QString& def) const;
    QString WriteTranslation(const QString& section, const QString& key, const QString& value);

    void AddTranslator(TkqPolyglotTranslator* translator);
    void RemoveTranslator(TkqPolyglotTranslator* translator);
    const std::vector<TkqPolyglotTranslator*>& Translators() const { return translators_; }
    void TranslateAll();

    LangChangingEvent CurrentLangChanging;
    LangChangingEvent LangsDirChanging;
    NotifyEvent BeforeAllTranslate;
    NotifyEvent AfterAllTranslate;

private:
    std::vector<TkqPolyglotTranslator*> translators_;
};

class TkqPolyglotTranslator : public QObject {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(TkqPolyglotTranslator* sender)>;

    // The owner is the form (or other object tree) this component translates.
    explicit TkqPolyglotTranslator(QObject* owner);
    ~TkqPolyglotTranslator() override;

    TkqPolyglotManager* Manager() const { return manager_; }
    void SetManager(TkqPolyglotManager* manager);

    // The owner calls this once it has built all its children.
    void Loaded();
    void TranslateOwner();

    NotifyEvent BeforeTranslate;
    NotifyEvent AfterTranslate;

private:
    QPointer<TkqPolyglotManager> manager_;
};

}  // namespace zv
