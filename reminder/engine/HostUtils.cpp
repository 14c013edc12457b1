/*
 * Helpers for the host's object model and its messages. SessionVariant wraps a session pointer in
 * a VARIANT. GetMapiSession fetches the MAPI session behind the host's namespace by reading its
 * MAPIOBJECT property through late binding. EnsureFlagDueBy gives a message a reminder signal time
 * derived from its reminder time and lead minutes when it has none.
 */
#include "HostUtils.h"

#include "MapiBuffer.h"
#include "ReminderItemTrace.h"
#include "com/ComPtr.h"
#include "TraceScope.h"
#include "base/WinTime.h"
#include "host/HostInterfaces.h"

#include <limits>

namespace {

constexpr LONG kSignalTime = 0x8560;
constexpr LONG kReminderTime = 0x8502;
constexpr LONG kReminderDelta = 0x8501;
// FILETIME counts 100-nanosecond ticks: 60 seconds × 10,000,000 = 600,000,000 ticks per minute.
constexpr LONGLONG kTicksPerMinute = 600000000LL;

} // namespace

VARIANT SessionVariant(IUnknown* session)
{
    // The VARIANT borrows session without AddRef, so clearing it would release a reference the
    // caller did not give.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = session;
    return v;
}

HRESULT GetMapiSession(IDispatch* application, IUnknown** session)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("GetMapiSession", &hr);
    ComPtr<_Application> app;
    ComPtr<_NameSpace> nameSpace;
    OLECHAR name[] = u"MAPIOBJECT";
    LPOLESTR names[] = {name};
    DISPID dispid = DISPID_UNKNOWN;
    DISPPARAMS noArgs{nullptr, nullptr, 0, 0};
    VARIANT vaResult;
    VariantInit(&vaResult);
    // Cleared first, so every failure path leaves *session null.
    if (session)
        *session = nullptr;
    if (!application || !session) {
        hr = E_INVALIDARG;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "pApplication == NULL. hr=0x%08x\n", hr);
        goto Exit;
    }
    hr = application->QueryInterface(uuidof<_Application>(), app.put_void());
    if (FAILED(hr)) {
        TRACE_FAILED(QueryInterface, hr);
        goto Exit;
    }
    hr = app->get_Session(nameSpace.put());
    if (FAILED(hr) || !nameSpace) {
        hr = FAILED(hr) ? hr : E_FAIL;
        TRACE_FAILED(get_Session, hr);
        goto Exit;
    }
    // MAPIOBJECT is read by late binding: its dispid is looked up by name, then fetched as a
    // property get with no arguments.
    hr = nameSpace->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid);
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsOfNames, hr);
        goto Exit;
    }
    hr = nameSpace->Invoke(dispid, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &noArgs, &vaResult, nullptr,
                           nullptr);
    if (FAILED(hr)) {
        TRACE_FAILED(Invoke, hr);
        goto Exit;
    }
    // Any result other than a non-null IUnknown fails, and VariantClear at Exit releases whatever
    // came back.
    if (vaResult.vt != VT_UNKNOWN || !vaResult.punkVal) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "vaResult.vt != VT_UNKNOWN() failed. hr=0x%08x\n", hr);
        goto Exit;
    }
    *session = vaResult.punkVal; // the reference the call returned
    // Marking the variant empty hands its reference to *session, so VariantClear at Exit leaves it
    // alone.
    vaResult.vt = VT_EMPTY;
Exit:
    VariantClear(&vaResult);
    return hr;
}

HRESULT EnsureFlagDueBy(IMessage* message)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("EnsureFlagDueBy", &hr);
    GUID common = PSETID_Common;
    MAPINAMEID ids[3] = {{&common, MNID_ID, {kSignalTime}},
                         {&common, MNID_ID, {kReminderTime}},
                         {&common, MNID_ID, {kReminderDelta}}};
    LPMAPINAMEID names[3] = {&ids[0], &ids[1], &ids[2]};
    CMapiBuffer<SPropTagArray> tags;
    CMapiBuffer<SPropValue> values;
    ULONG count = 0;
    ULONG signalTag = 0, reminderTag = 0, deltaTag = 0;
    LONG delta = 0;
    // Held as a signed 128-bit value so the subtraction cannot overflow before the range check.
    __int128 signal = 0;
    SPropValue value{};
    if (!message) {
        hr = E_INVALIDARG;
        goto Exit;
    }
    hr = message->GetIDsFromNames(3, names, MAPI_CREATE, tags.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetIDsFromNames, hr);
        goto Exit;
    }
    if (!tags || tags->cValues != 3) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "GetIDsFromNames() returned not enough information. hr=0x%08lx\n", hr);
        goto Exit;
    }
    // The chained assignment also retypes the array passed to GetProps, so each value is read in
    // the type compared below.
    signalTag = tags->aulPropTag[0] = CHANGE_PROP_TYPE(tags->aulPropTag[0], PT_SYSTIME);
    reminderTag = tags->aulPropTag[1] = CHANGE_PROP_TYPE(tags->aulPropTag[1], PT_SYSTIME);
    deltaTag = tags->aulPropTag[2] = CHANGE_PROP_TYPE(tags->aulPropTag[2], PT_LONG);
    hr = message->GetProps(tags.get(), 0, &count, values.put());
    if (FAILED(hr)) {
        TRACE_FAILED(GetProps, hr);
        goto Exit;
    }
    hr = S_OK; // missing values come back as errors
    if (count < 3 || !values) {
        hr = E_FAIL;
        TRACE_FAILED(GetProps, hr);
        goto Exit;
    }
    // A message that already has a signal time is left untouched and returns S_OK.
    if (values.get()[0].ulPropTag == signalTag)
        goto Exit; // it has one
    // Without a reminder time there is nothing to derive the signal time from.
    if (values.get()[1].ulPropTag != reminderTag) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "dispidReminderTime is not set: %s\n", ReminderItemName(message).c_str());
        goto Exit;
    }
    // A missing delta counts as zero minutes, so the signal time then equals the reminder time.
    if (values.get()[2].ulPropTag == deltaTag)
        delta = values.get()[2].Value.l;
    // Example: a reminder time T with delta 15 gives T − 15 × 600,000,000 = T − 9,000,000,000
    // ticks, which is 15 minutes earlier. A negative delta moves the time later.
    signal = static_cast<__int128>(platform::FileTimeToUInt64(values.get()[1].Value.ft)) -
             static_cast<__int128>(delta) * kTicksPerMinute;
    // This refuses a result before the FILETIME epoch or above the largest LONGLONG, such as a
    // small reminder time with a large delta.
    if (signal < 0 || signal > std::numeric_limits<LONGLONG>::max()) {
        hr = E_FAIL;
        TracePrint(__FILE__, __LINE__, TL_ERROR, "signal time of %s out of range (delta %ld). failed hr=0x%08lx\n",
                   ReminderItemName(message).c_str(), delta, hr);
        goto Exit;
    }
    value.ulPropTag = signalTag;
    value.Value.ft = platform::UInt64ToFileTime(static_cast<ULONGLONG>(signal));
    // Only the property is set here. This function calls no SaveChanges.
    hr = message->SetProps(1, &value, nullptr);
    if (FAILED(hr))
        TRACE_FAILED(SetProps, hr);
Exit:
    return hr;
}
