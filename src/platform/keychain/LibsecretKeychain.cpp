#include "keychain/LibsecretKeychain.h"

#include <libsecret/secret.h>

#include <memory>

namespace sayloft {

namespace {

SecretSchema makeSchema()
{
    SecretSchema schema {};
    schema.name = "com.sayloft.app.Password";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
    schema.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
    return schema;
}

const SecretSchema kSchema = makeSchema();

struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree
{
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref
{
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref
{
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct ItemListFree
{
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// One keychain call: libsecret's asynchronous steps run one after another on a GLib context of the
// calling thread's own, under one deadline. At the deadline the steps are cancelled, and the step
// being waited for ends at once with a cancellation error.
class BoundedCall
{
public:
    explicit BoundedCall(std::chrono::milliseconds bound)
        : m_context(g_main_context_new())
        , m_cancellable(g_cancellable_new())
        , m_deadline(g_timeout_source_new(static_cast<guint>(bound.count())))
    {
        g_main_context_push_thread_default(m_context);
        g_source_set_callback(m_deadline, &BoundedCall::onDeadline, m_cancellable, nullptr);
        g_source_attach(m_deadline, m_context);
    }
    ~BoundedCall()
    {
        g_source_destroy(m_deadline);
        g_source_unref(m_deadline);
        g_main_context_pop_thread_default(m_context);
        g_object_unref(m_cancellable);
        g_main_context_unref(m_context);
    }
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    // Starts a step with start(cancellable, callback, userData), waits for its answer and returns
    // finish(result, &error); `error` receives the step's error, if any.
    template <typename Start, typename Finish> auto step(Start start, Finish finish, GErrorPtr& error)
    {
        GAsyncResult* result = nullptr;
        start(m_cancellable, &BoundedCall::onReady, &result);
        while (!result) {
            g_main_context_iteration(m_context, TRUE);
        }
        GError* raw = nullptr;
        auto value = finish(result, &raw);
        g_object_unref(result);
        error.reset(raw);
        return value;
    }

private:
    static void onReady(GObject*, GAsyncResult* result, gpointer target)
    {
        *static_cast<GAsyncResult**>(target) = G_ASYNC_RESULT(g_object_ref(result));
    }
    static gboolean onDeadline(gpointer cancellable)
    {
        g_cancellable_cancel(G_CANCELLABLE(cancellable));
        return G_SOURCE_REMOVE;
    }

    GMainContext* m_context;
    GCancellable* m_cancellable;
    GSource* m_deadline;
};

// Transport failures (no bus, no service, no answer in time) and a keyring that stayed locked mean
// that the keyring cannot be reached now; anything else the service said is an error.
KeychainStatus statusOf(const GError* error)
{
    if (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR) {
        return KeychainStatus::Unavailable;
    }
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        return KeychainStatus::Unavailable;
    }
    return KeychainStatus::Error;
}

AttributesPtr attributesOf(const std::string& service, const std::string& account)
{
    return AttributesPtr(
        secret_attributes_build(&kSchema, "service", service.c_str(), "account", account.c_str(), nullptr));
}

// Unlocks the default collection when it is locked. Ok when there is none or it is unlocked now;
// Unavailable when it stayed locked (no prompt could show, or the user dismissed it).
KeychainStatus unlockDefaultCollection(BoundedCall& call, SecretService* secretService)
{
    const auto startFind = [secretService](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_collection_for_alias(
            secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, callback, data);
    };
    const auto finishFind
        = [](GAsyncResult* result, GError** raw) { return secret_collection_for_alias_finish(result, raw); };
    GErrorPtr error;
    const GObjectPtr<SecretCollection> collection(call.step(startFind, finishFind, error));
    if (error) {
        return statusOf(error.get());
    }
    if (!collection || !secret_collection_get_locked(collection.get())) {
        return KeychainStatus::Ok;
    }
    GList objects {};
    objects.data = collection.get();
    const auto startUnlock = [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_unlock(secretService, &objects, cancellable, callback, data);
    };
    const auto finishUnlock = [&](GAsyncResult* result, GError** raw) {
        return secret_service_unlock_finish(secretService, result, nullptr, raw);
    };
    const gint unlocked = call.step(startUnlock, finishUnlock, error);
    if (error) {
        return statusOf(error.get());
    }
    return unlocked > 0 ? KeychainStatus::Ok : KeychainStatus::Unavailable;
}

// The process's shared connection to the secret service, with a session for moving secrets, and
// the default collection unlocked. Without a service, `status` says why.
struct OpenService
{
    GObjectPtr<SecretService> service;
    KeychainStatus status = KeychainStatus::Ok;
};

OpenService openService(BoundedCall& call)
{
    const auto start = [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, callback, data);
    };
    const auto finish = [](GAsyncResult* result, GError** raw) { return secret_service_get_finish(result, raw); };
    GErrorPtr error;
    GObjectPtr<SecretService> secretService(call.step(start, finish, error));
    if (!secretService) {
        return { nullptr, error ? statusOf(error.get()) : KeychainStatus::Error };
    }
    // A shared GLib bus connection ends the whole process when the bus goes away; a lost keyring
    // must only make the calls answer Unavailable.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(secretService.get())), FALSE);
    // A locked collection hides its items: a search would read as "not found", a removal as
    // "nothing to remove".
    if (const auto status = unlockDefaultCollection(call, secretService.get()); status != KeychainStatus::Ok) {
        return { nullptr, status };
    }
    return { std::move(secretService), KeychainStatus::Ok };
}

} // namespace

LibsecretKeychain::LibsecretKeychain(std::chrono::milliseconds bound)
    : m_bound(bound)
{
}

KeychainLookup LibsecretKeychain::lookup(const std::string& service, const std::string& account)
{
    BoundedCall call(m_bound);
    const auto [secretService, openStatus] = openService(call);
    if (!secretService) {
        return { openStatus, {} };
    }
    GErrorPtr error;
    const auto attributes = attributesOf(service, account);
    const ItemListPtr items(call.step(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_search(secretService.get(), &kSchema, attributes.get(),
                static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), cancellable,
                callback, data);
        },
        [&](GAsyncResult* result, GError** raw) {
            return secret_service_search_finish(secretService.get(), result, raw);
        },
        error));
    if (error) {
        return { statusOf(error.get()), {} };
    }
    if (!items) {
        return { KeychainStatus::NotFound, {} };
    }
    auto* item = SECRET_ITEM(items->data);
    if (secret_item_get_locked(item)) {
        return { KeychainStatus::Unavailable, {} };
    }
    const SecretValuePtr value(secret_item_get_secret(item));
    if (!value) {
        return { KeychainStatus::Error, {} };
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return { KeychainStatus::Ok, std::string(bytes, length) };
}

KeychainStatus LibsecretKeychain::store(
    const std::string& service, const std::string& account, const std::string& value)
{
    BoundedCall call(m_bound);
    const auto [secretService, openStatus] = openService(call);
    if (!secretService) {
        return openStatus;
    }
    GErrorPtr error;
    const auto attributes = attributesOf(service, account);
    const SecretValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    const std::string label = account + " (" + service + ")";
    // The service replaces an item with the same attributes in the same step, so a failed store
    // leaves the earlier value in place.
    const gboolean stored = call.step(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_store(secretService.get(), &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                label.c_str(), secret.get(), cancellable, callback, data);
        },
        [&](GAsyncResult* result, GError** raw) {
            return secret_service_store_finish(secretService.get(), result, raw);
        },
        error);
    if (error) {
        return statusOf(error.get());
    }
    // Declined without a reason: the user dismissed the prompt.
    return stored ? KeychainStatus::Ok : KeychainStatus::Unavailable;
}

KeychainStatus LibsecretKeychain::clear(const std::string& service, const std::string& account)
{
    BoundedCall call(m_bound);
    const auto [secretService, openStatus] = openService(call);
    if (!secretService) {
        return openStatus;
    }
    GErrorPtr error;
    const auto attributes = attributesOf(service, account);
    const gboolean removed = call.step(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_clear(secretService.get(), &kSchema, attributes.get(), cancellable, callback, data);
        },
        [&](GAsyncResult* result, GError** raw) {
            return secret_service_clear_finish(secretService.get(), result, raw);
        },
        error);
    if (error) {
        return statusOf(error.get());
    }
    return removed ? KeychainStatus::Ok : KeychainStatus::NotFound;
}

bool LibsecretKeychain::isAvailable()
{
    BoundedCall call(m_bound);
    GErrorPtr error;
    const GObjectPtr<SecretService> secretService(
        call.step([](GCancellable* cancellable, GAsyncReadyCallback callback,
                      gpointer data) { secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, callback, data); },
            [](GAsyncResult* result, GError** raw) { return secret_service_get_finish(result, raw); }, error));
    if (!secretService || error) {
        return false;
    }
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(secretService.get())), FALSE);
    // The service object is shared by the process and may be left from an earlier call: one more
    // question makes sure that the service answers now.
    const GObjectPtr<SecretCollection> collection(call.step(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_collection_for_alias(
                secretService.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, callback, data);
        },
        [](GAsyncResult* result, GError** raw) { return secret_collection_for_alias_finish(result, raw); }, error));
    return !error;
}

} // namespace sayloft
