#pragma once
// Addresses read from files (terms of a provider, update information, the
// coordinate-system catalogue site) are handed to the desktop only when they
// are web or mail addresses: a definition file must not be able to start a
// program or open a local file.
#include <QString>
#include <functional>

namespace rastrel {

// True for http, https, ftp and mailto addresses with something after the
// scheme. An address without a scheme ("www.example.com/terms") counts as
// http when it starts with a host name.
bool IsOpenableWebAddress(const QString& address);
// The address as it is opened: the scheme-less form gets "http://".
QString OpenableWebAddress(const QString& address);

// Opens an address through the installed opener; an address that is not
// openable gets the message "WebAddressMsg1" and is not opened. False when
// nothing was opened.
bool OpenWebAddress(const QString& address);

using WebAddressOpener = std::function<bool(const QString& address)>;
// The program installs the desktop's "open" action; tests a recorder.
// Without one nothing is opened. Returns the previous opener.
WebAddressOpener SetWebAddressOpener(WebAddressOpener opener);

}  // namespace rastrel
