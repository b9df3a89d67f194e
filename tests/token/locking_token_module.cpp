// A PKCS#11 module for tests that behaves like a hardware token with a PIN retry counter:
// it hands every call on to the module named by $LOCKING_TOKEN_TARGET (SoftHSM2, which never
// locks its PIN) and keeps its own count of wrong user PINs in the file $LOCKING_TOKEN_STATE,
// so the count lasts across processes as a card's does. After two wrong PINs in a row the
// token reports the final try, after three it is locked: C_Login answers CKR_PIN_LOCKED even
// for the right PIN. A right PIN before that sets the count back to zero.
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kTries = 3;

CK_FUNCTION_LIST target;
CK_FUNCTION_LIST shim;

int WrongPins() {
  const char* path = std::getenv("LOCKING_TOKEN_STATE");
  FILE* f = path != nullptr ? std::fopen(path, "r") : nullptr;
  int n = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%d", &n) != 1) n = 0;
    std::fclose(f);
  }
  return n;
}

void SetWrongPins(int n) {
  const char* path = std::getenv("LOCKING_TOKEN_STATE");
  FILE* f = path != nullptr ? std::fopen(path, "w") : nullptr;
  if (f == nullptr) return;
  std::fprintf(f, "%d\n", n);
  std::fclose(f);
}

CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG length) {
  if (user != CKU_USER) return target.C_Login(session, user, pin, length);
  const int wrong = WrongPins();
  if (wrong >= kTries) return CKR_PIN_LOCKED;
  const CK_RV rv = target.C_Login(session, user, pin, length);
  if (rv == CKR_PIN_INCORRECT) SetWrongPins(wrong + 1);
  if (rv == CKR_OK) SetWrongPins(0);
  return rv;
}

CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
  const CK_RV rv = target.C_GetTokenInfo(slot, info);
  if (rv != CKR_OK) return rv;
  info->flags &= ~(CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED);
  const int wrong = WrongPins();
  if (wrong > 0) info->flags |= CKF_USER_PIN_COUNT_LOW;
  if (wrong == kTries - 1) info->flags |= CKF_USER_PIN_FINAL_TRY;
  if (wrong >= kTries) info->flags |= CKF_USER_PIN_LOCKED;
  return rv;
}

}  // namespace

extern "C" CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  if (list == nullptr) return CKR_ARGUMENTS_BAD;
  const char* path = std::getenv("LOCKING_TOKEN_TARGET");
  void* handle = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  auto get = handle != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList")) : nullptr;
  CK_FUNCTION_LIST_PTR functions = nullptr;
  if (get == nullptr || get(&functions) != CKR_OK) return CKR_GENERAL_ERROR;
  target = *functions;
  shim = target;
  shim.C_Login = Login;
  shim.C_GetTokenInfo = GetTokenInfo;
  *list = &shim;
  return CKR_OK;
}
