#pragma once

#include <QStringList>

class QTranslator;

// Loads the embedded catalogue for the first UI language that has one and
// installs it on the application. Returns whether a catalogue was installed.
bool installCatalogue(QTranslator &translator, const QStringList &uiLanguages);
