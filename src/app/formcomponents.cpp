/*
 * Gives two form helper classes bodies that store nothing and act on nothing. Setters and event
 * methods drop their arguments, and getters give fixed answers: an empty path, false or null. Each
 * object is a QObject child of the constructor's argument, which deletes it along with itself.
 */
#include "app/formstorage.h"
#include "app/vexoformcaption.h"

#include <QWidget>

TFormStorage::TFormStorage(QWidget* form) : QObject(form) {}
TFormStorage::~TFormStorage() = default;
QString TFormStorage::iniFilePath() const { return {}; }
void TFormStorage::Loaded() {}
void TFormStorage::FormShow() {}
void TFormStorage::FormCloseQuery(bool) {}
void TFormStorage::FormDestroy() {}

TVexoFormCaption::TVexoFormCaption(QObject* Owner) : QObject(Owner) {}
TVexoFormCaption::~TVexoFormCaption() = default;
bool TVexoFormCaption::Active() const { return false; }
void TVexoFormCaption::setActive(bool) {}
bool TVexoFormCaption::HideWindowCaption() const { return false; }
void TVexoFormCaption::setHideWindowCaption(bool) {}
QWidget* TVexoFormCaption::WinControl() const { return nullptr; }
void TVexoFormCaption::setWinControl(QWidget*) {}
void TVexoFormCaption::BeginLoading() {}
void TVexoFormCaption::Loaded() {}
