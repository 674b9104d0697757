/*
 * Keeps one process-wide translation core behind a mutex-guarded static state, managers that
 * forward to it, and translators that translate their parent object. The core's folder, scanned
 * language list, current language and open language file are guarded by dataLock_, its manager
 * list by managersLock_. A change of folder or language rescans or reopens under the data lock,
 * releases it, then takes the manager lock and calls each manager's TranslateAll. That calls each
 * translator's TranslateOwner, which asks the core to apply the section named after the owner's
 * class through the applier set by SetSectionApplier.
 */
#include "applib/kqPolyglotCore.h"

#include "applib/ZVLIB_Msg.h"
#include "applib/kqPolyglotIniFile.h"
#include "applib/kqPolyglotLog.h"
#include "applib/kqPolyglotStrUtils.h"

#include "platform/CodePages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace zv {

namespace {

// A function-local static exists on first use, whatever the order of static initialisation; it
// stays empty until SetSectionApplier fills it.
TkqSectionApplier& SectionApplier()
{
    static TkqSectionApplier applier;
    return applier;
}

}  // namespace

void SetSectionApplier(TkqSectionApplier applier)
{
    SectionApplier() = std::move(applier);
}

QString ClassNameOf(const QObject* object)
{
    // "zv::TPathdialog" gives "TPathdialog"; with nested namespaces, "a::b::Form" gives "Form"; a
    // name without "::" is returned whole.
    const QString name = QLatin1String(object->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

namespace {

const QString kResourceStrings = QStringLiteral("ResourceStrings");

// Languages are named by their decimal language identifier; a file written on
// Windows in a language outside Western Europe is in that language's code page.
// Other names (native) and languages without a code page read as Windows-1252,
// the system code page of the program's files.
int LanguageFileCodePage(const QString& language)
{
    // "native" fails toInt and gives 1252; "0" parses but is not positive, so it gives 1252 as
    // well.
    bool isNumber = false;
    const int lcid = language.toInt(&isNumber, 10);
    const int codePage = isNumber && lcid > 0 ? platform::AnsiCodePageOfLanguage(lcid) : 0;
    return codePage != 0 ? codePage : 1252;
}

// finalized stops GetCorePolyglot from making a new core after FinalizeUnit; only InitializeUnit
// clears it.
struct CoreState {
    std::mutex mutex;
    std::unique_ptr<TkqCorePolyglot> core;
    bool finalized = false;
};

// Made on first use, so it is destroyed (and the language file saved) before
// the file and message helpers it relies on.
CoreState& State()
{
    static CoreState state;
    return state;
}

// Shown from the event loop, never from here: the core may be in the making
// or under its locks, and the message window translates its caption through
// the core and processes events.
void TellRefusal(const QString& message)
{
    // Without an application object there is no event loop to queue onto, so the message is shown
    // at once.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [message] { ShowError(message, 0, true); }, Qt::QueuedConnection);
    else
        ShowError(message, 0, true);
}

[[noreturn]] void NoCore()
{
    throw std::runtime_error("Core polyglot is not assigned.");
}

[[noreturn]] void NoCoreForSetter()
{
    throw std::runtime_error("Core multi lang is not assigned");
}

QString NormalizedFolder(const QString& folder)
{
    // "C:\Lang" becomes "C:/Lang/"; "Res/" stays as it is.
    QString f = folder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

}  // namespace

// ---------------------------------------------------------------- core

TkqCorePolyglot* TkqCorePolyglot::GetCorePolyglot()
{
    CoreState& s = State();
    // The lock makes concurrent first calls share one core; the constructor runs under it, which
    // is why refusals are queued rather than shown.
    std::lock_guard lock(s.mutex);
    if (!s.core && !s.finalized)
        s.core.reset(new TkqCorePolyglot);
    return s.core.get();
}

void TkqCorePolyglot::InitializeUnit()
{
    CoreState& s = State();
    std::lock_guard lock(s.mutex);
    // Also throws when GetCorePolyglot has already made the core on demand.
    if (s.core)
        throw std::logic_error("Core Multi Lang is single instance class. "
                               "Please use GetCorePolyglot class function to obtain an instance.");
    s.finalized = false;
    s.core.reset(new TkqCorePolyglot);
}

void TkqCorePolyglot::FinalizeUnit()
{
    std::unique_ptr<TkqCorePolyglot> core;
    {
        CoreState& s = State();
        std::lock_guard lock(s.mutex);
        // Once moved out and marked finalized, a GetCorePolyglot during the destructor returns
        // null instead of waiting on this lock.
        core = std::move(s.core);
        s.finalized = true;
    }
    core.reset();  // saves outside the lock: the read-only message may take a while
}

TkqCorePolyglot::TkqCorePolyglot()
{
    // Scans the folder and selects the first language found; the next line switches to "1031" only
    // when it is listed, else the first language stays current.
    SetLangsDirCore(QStringLiteral("./Resource/"));
    SelectLang(QStringLiteral("1031"));
    // Set last, so resource strings are not translated while the core is being built.
    hookEnabled_ = true;
}

TkqCorePolyglot::~TkqCorePolyglot() = default;

QString TkqCorePolyglot::LangsDir() const
{
    QMutexLocker lock(&dataLock_);
    return folder_;
}

void TkqCorePolyglot::SetLangsDirCore(const QString& folder)
{
    QString remembered;
    bool scanned = false;
    {
        QMutexLocker lock(&dataLock_);
        // Remembered because ScanLangs clears current_; the same language is chosen again
        // afterwards when it is still in the folder.
        remembered = current_;
        if (folder.isEmpty()) {
            folder_.clear();
            ScanLangs();
            scanned = true;
        } else {
            const QString f = NormalizedFolder(folder);
            // "./resource/" matches "./Resource/", so no rescan happens.
            if (f.compare(folder_, Qt::CaseInsensitive) != 0) {
                folder_ = f;
                ScanLangs();
                scanned = true;
            }
        }
    }
    // Called after the data lock is released, so the retranslation it may start does not run under
    // it.
    if (scanned)
        SelectLang(remembered);
}

QString TkqCorePolyglot::CurrentLang() const
{
    QMutexLocker lock(&dataLock_);
    return current_;
}

void TkqCorePolyglot::SetCurrentLangCore(const QString& name)
{
    bool changed = false;
    {
        QMutexLocker lock(&dataLock_);
        // Reselecting the current name does not reopen the file; "" closes the file, since
        // OpenLangFile resets file_ and then returns.
        if (name != current_ && (name.isEmpty() || IndexOfLang(name) >= 0)) {
            current_ = name;
            OpenLangFile();
            changed = true;
        }
    }
    if (changed) {
        // managersLock_ is taken only after dataLock_ is released, so translating forms can read
        // translations without holding both.
        QMutexLocker lock(&managersLock_);
        RetranslateAll();
    }
}

int TkqCorePolyglot::LangCount() const
{
    QMutexLocker lock(&dataLock_);
    return int(langs_.size());
}

QString TkqCorePolyglot::LangName(int index) const
{
    QMutexLocker lock(&dataLock_);
    // With three languages, index 3 throws "List index out of bounds (3)".
    if (index < 0 || index >= int(langs_.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return langs_[size_t(index)].name;
}

QString TkqCorePolyglot::LangFileName() const
{
    QMutexLocker lock(&dataLock_);
    return file_ ? file_->FileName() : QString();
}

// Linear and case-insensitive; callers already hold dataLock_.
int TkqCorePolyglot::IndexOfLang(const QString& name) const
{
    for (size_t i = 0; i < langs_.size(); ++i) {
        if (langs_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void TkqCorePolyglot::ScanLangs()
{
    current_.clear();  // the open file stays open until another is chosen
    langs_.clear();
    // An empty folder means the process's current directory.
    const QDir dir(folder_.isEmpty() ? QStringLiteral(".") : folder_);
    // Sorted, so the order of the languages does not depend on the file system.
    const QStringList files = dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        const QString name = ExtractFileBaseName(file);
        // 1033.lng and 1033.LNG are one language; ".lng" names none (the empty name closes the file).
        if (!name.isEmpty() && IndexOfLang(name) < 0)
            langs_.push_back({name, dir.absoluteFilePath(file)});  // still right if the current folder changes
    }
}

void TkqCorePolyglot::SelectLang(const QString& name)
{
    SetCurrentLangCore(name);
    QString first;
    {
        QMutexLocker lock(&dataLock_);
        if (!current_.isEmpty() || langs_.empty())
            return;
        first = langs_.front().name;
    }
    SetCurrentLangCore(first);
}

void TkqCorePolyglot::OpenLangFile()
{
    // The reset comes before every check, so a failed open leaves no file and reads return their
    // defaults.
    file_.reset();  // saves the file being left when it was changed
    if (current_.isEmpty())
        return;
    const int index = IndexOfLang(current_);
    if (index < 0)
        return;
    const QString path = langs_[size_t(index)].path;
    // A file removed since the scan leaves no file open, with nothing logged.
    if (!QFileInfo::exists(path))
        return;
    try {
        file_ = std::make_unique<TkqINIFile>(path, LanguageFileCodePage(current_));
    } catch (const EkqFileRefused& e) {
        const QString message = QString::fromStdString(e.what());
        PolyglotLog(message);
        // refusalsTold_ is never cleared, so choosing a refused file again logs the refusal but
        // shows no second message.
        if (!refusalsTold_.contains(path)) {
            refusalsTold_.insert(path);
            TellRefusal(message);
        }
    } catch (const std::exception& e) {
        PolyglotLog(QStringLiteral("Language file not opened: ") + QString::fromStdString(e.what()));
    }
}

void TkqCorePolyglot::RetranslateAll()
{
    // Iterates a copy so managers registering or unregistering during translation cannot
    // invalidate the loop; the recursive lock allows that from this thread.
    const std::vector<TkqPolyglotManager*> managers = managers_;
    for (TkqPolyglotManager* m : managers)
        m->TranslateAll();
}

QString TkqCorePolyglot::ReadTranslation(const QString& section, const QString& key, const QString& def) const
{
    QMutexLocker lock(&dataLock_);
    if (!file_)
        return def;
    return UnquoteValue(file_->ReadString(section, key, def), file_->CodePage());
}

QString TkqCorePolyglot::WriteTranslation(const QString& section, const QString& key, const QString& value)
{
    QMutexLocker lock(&dataLock_);
    // Stored quoted and returned unquoted, so ReadTranslation yields the same text after
    // UnquoteValue.
    if (file_)
        file_->WriteString(section, key, QuoteValue(value));
    return value;
}

void TkqCorePolyglot::TranslateComponent(QObject* component)
{
    if (!component)
        return;
    // The data lock is held while the applier runs, so the file cannot be swapped in the middle of
    // applying a section.
    QMutexLocker lock(&dataLock_);
    if (!file_)
        return;
    const QString section = ClassNameOf(component);
    // An empty applier leaves the component untouched.
    if (const TkqSectionApplier& apply = SectionApplier())
        apply(component, section, file_->CodePage(), file_->ReadSectionEntries(section));
}

bool TkqCorePolyglot::FindResourceString(int identifier, QString& text) const
{
    QMutexLocker lock(&dataLock_);
    if (!file_)
        return false;
    const QString wanted = QString::number(identifier);
    for (const auto& [key, value] : file_->ReadSectionEntries(kResourceStrings)) {
        // For identifier 42, "42_Hello" and " 42 _x" match but "420_x" does not; the first match
        // in section order wins.
        if (TextBefore(QStringLiteral("_"), key).trimmed() == wanted) {
            text = UnquoteValue(value, file_->CodePage());
            return true;
        }
    }
    return false;
}

void TkqCorePolyglot::RegisterManager(TkqPolyglotManager* manager)
{
    QMutexLocker lock(&managersLock_);
    if (std::find(managers_.begin(), managers_.end(), manager) == managers_.end())
        managers_.push_back(manager);
}

void TkqCorePolyglot::UnregisterManager(TkqPolyglotManager* manager)
{
    QMutexLocker lock(&managersLock_);
    managers_.erase(std::remove(managers_.begin(), managers_.end(), manager), managers_.end());
}

QString ResourceString(int identifier, const QString& fallback)
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    QString text;
    // The fallback is used when there is no core, translation of resource strings is off, no file
    // is open or no key matches.
    if (core && core->HookEnabled() && core->FindResourceString(identifier, text))
        return text;
    return fallback;
}

// ---------------------------------------------------------------- manager

TkqPolyglotManager::TkqPolyglotManager(QObject* owner) : QObject(owner)
{
    // After FinalizeUnit there is no core, so the manager simply stays unregistered.
    if (TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot())
        core->RegisterManager(this);
}

TkqPolyglotManager::~TkqPolyglotManager()
{
    while (!translators_.empty())
        translators_.back()->SetManager(nullptr);
    if (TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot())
        core->UnregisterManager(this);
}

QString TkqPolyglotManager::LangsDir() const
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    if (!core)
        NoCore();
    return core->LangsDir();
}

void TkqPolyglotManager::SetLangsDir(const QString& folder)
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    if (!core)
        NoCoreForSetter();
    // A handler setting cancel keeps the old folder; the core is not touched.
    if (LangsDirChanging) {
        bool cancel = false;
        LangsDirChanging(this, core->LangsDir(), folder, cancel);
        if (cancel)
            return;
    }
    core->SetLangsDirCore(folder);
}

QString TkqPolyglotManager::CurrentLang() const
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    if (!core)
        NoCore();
    return core->CurrentLang();
}

void TkqPolyglotManager::SetCurrentLang(const QString& name)
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    if (!core)
        NoCoreForSetter();
    if (CurrentLangChanging) {
        bool cancel = false;
        CurrentLangChanging(this, core->CurrentLang(), name, cancel);
        if (cancel)
            return;
    }
    core->SetCurrentLangCore(name);
}

bool TkqPolyglotManager::TranslateResourceStrings() const
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    if (!core)
        NoCore();
    return core->HookEnabled();
}

void TkqPolyglotManager::SetTranslateResourceStrings(bool enabled)
{
    // Unlike the getter, this does nothing without a core instead of throwing.
    if (TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot())
        core->SetHookEnabled(enabled);
}

int TkqPolyglotManager::LangCount() const
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    if (!core)
        NoCore();
    return core->LangCount();
}

QString TkqPolyglotManager::LangName(int index) const
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    if (!core)
        NoCore();
    return core->LangName(index);
}

QString TkqPolyglotManager::ReadTranslation(const QString& section, const QString& key, const QString& def) const
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    if (!core)
        NoCore();
    return core->ReadTranslation(section, key, def);
}

QString TkqPolyglotManager::WriteTranslation(const QString& section, const QString& key, const QString& value)
{
    TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot();
    if (!core)
        NoCore();
    return core->WriteTranslation(section, key, value);
}

void TkqPolyglotManager::AddTranslator(TkqPolyglotTranslator* translator)
{
    // Null and already-added translators are ignored, so each is translated once per pass.
    if (translator && std::find(translators_.begin(), translators_.end(), translator) == translators_.end())
        translators_.push_back(translator);
}

void TkqPolyglotManager::RemoveTranslator(TkqPolyglotTranslator* translator)
{
    translators_.erase(std::remove(translators_.begin(), translators_.end(), translator), translators_.end());
}

void TkqPolyglotManager::TranslateAll()
{
    if (!TkqCorePolyglot::GetCorePolyglot())
        return;
    if (BeforeAllTranslate)
        BeforeAllTranslate(this);
    // A copy, because translating may add or remove translators.
    const std::vector<TkqPolyglotTranslator*> translators = translators_;
    for (TkqPolyglotTranslator* t : translators)
        t->TranslateOwner();
    if (AfterAllTranslate)
        AfterAllTranslate(this);
}

// ---------------------------------------------------------------- translator

TkqPolyglotTranslator::TkqPolyglotTranslator(QObject* owner) : QObject(owner) {}

TkqPolyglotTranslator::~TkqPolyglotTranslator()
{
    // manager_ is a QPointer, so nothing is called when the manager is already gone.
    if (manager_)
        manager_->RemoveTranslator(this);
}

void TkqPolyglotTranslator::SetManager(TkqPolyglotManager* manager)
{
    // Same manager: returning here keeps the translator's place in the list.
    if (manager == manager_)
        return;
    if (manager_)
        manager_->RemoveTranslator(this);
    manager_ = manager;
    if (manager_)
        manager_->AddTranslator(this);
}

void TkqPolyglotTranslator::Loaded()
{
    TranslateOwner();
}

void TkqPolyglotTranslator::TranslateOwner()
{
    if (BeforeTranslate)
        BeforeTranslate(this);
    // The owner is the parent passed at construction; without a manager nothing is translated, but
    // both events still fire.
    QObject* owner = parent();
    if (owner && manager_) {
        if (TkqCorePolyglot* core = TkqCorePolyglot::GetCorePolyglot())
            core->TranslateComponent(owner);
    }
    if (AfterTranslate)
        AfterTranslate(this);
}

}  // namespace zv
