#pragma once
// Acceptance of a provider's terms of use, remembered per terms address in
// "Setup"/"AcceptedLicenses" as "|" followed by each accepted address and a
// "|" after each.
#include <QString>
#include <functional>

namespace rastrel {

// True when `address` is one of the stored entries. Whole entries between
// "|" are compared, case-sensitively: an address that is only a part of an
// accepted one (the site without the terms page) is not accepted by it.
bool IsTermsAccepted(const QString& stored, const QString& address);
// The stored text with the address appended (an empty text counts as "|").
QString WithAcceptedTerms(const QString& stored, const QString& address);

// Asks the user to accept the terms at an address; true when accepted.
using TermsQuestion = std::function<bool(const QString& address)>;

// True when the acquisition may go on: no terms address, terms accepted
// earlier, or accepted now through `ask` (then stored at once).
bool ConfirmProviderTerms(const QString& licenseUrl, const TermsQuestion& ask);

}  // namespace rastrel
