/*
 * Declares the functions that the table in Identities.cpp points to, so it needs no identity
 * class; each must keep the IdentityFactory signature and passes ownership to the caller.
 */
#pragma once
// Factories of the identity modules (one per family, Identity<Family>.cpp).
#include <memory>

#include "tools/cadhost/Identity.h"

namespace rastrel::cadhost {

std::unique_ptr<Identity> MakeAcadIdentity();
std::unique_ptr<Identity> MakeAcadR14Identity();
std::unique_ptr<Identity> MakeIcadIdentity();
std::unique_ptr<Identity> MakeRegistrationIdentity();
std::unique_ptr<Identity> MakeUstnV8Identity();
std::unique_ptr<Identity> MakeUstnV7Identity();
std::unique_ptr<Identity> MakeTcadIdentity();
std::unique_ptr<Identity> MakeDcadIdentity();
std::unique_ptr<Identity> MakeCorelIdentity();

}  // namespace rastrel::cadhost
