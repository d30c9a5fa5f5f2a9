#pragma once
// The questions a run asks about what the layers below found: a page that could not be
// built, a certificate or SSH host key to trust. The facts come typed; their wording,
// icon and buttons are decided here.
#include "run/WindowServices.h"

struct PageFailure;
struct TrustRequest;

// A page that could not be built (Abort, Retry, Ignore).
WindowServices::Question PageErrorQuestion(const PageFailure &failure);
// Trust the certificate or host key the server showed (Yes, No); or the notice (Ok)
// that it is trusted for this run but could not be remembered.
WindowServices::Question TrustQuestion(const TrustRequest &request);
