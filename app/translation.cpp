#include "app/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

// The resource object file sits in a static library; naming its initialiser
// from a static object here keeps the linker from dropping it, so the
// collection is registered before main runs and unregistered at exit.
// (Q_INIT_RESOURCE must be used outside any namespace.)
static void registerResources() { Q_INIT_RESOURCE(meridan); }
static void unregisterResources() { Q_CLEANUP_RESOURCE(meridan); }

namespace {
struct ResourceRegistration
{
    ResourceRegistration() { registerResources(); }
    ~ResourceRegistration() { unregisterResources(); }
};
const ResourceRegistration resourceRegistration;
} // namespace

bool installCatalogue(QTranslator &translator, const QStringList &uiLanguages)
{
    for (const QString &tag : uiLanguages) {
        const QString baseName = QStringLiteral("meridan_") + QLocale(tag).name();
        if (translator.load(QStringLiteral(":/i18n/") + baseName)) {
            QCoreApplication::installTranslator(&translator);
            return true;
        }
    }
    return false;
}
