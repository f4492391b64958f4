// Another program that writes to the keyring while a test reads it: on the session bus of
// DBUS_SESSION_BUS_ADDRESS it stores an item of the kind and description given and deletes it
// again, over and over, through libsecret, until its standard input closes. Each item carries the
// attributes the program's own items carry ("xdg:schema", "description", "service", "account",
// "generic"), so that every search of the program's items finds it, for a moment. It writes
// "writing" once its first item is stored and gone, and "wrote <count>" at its end; a failed store
// or delete writes "failed <words>" and ends it.
//
//     keyring-writer "org.quillmart.Vodar.GenericItem" "Quillmart Vodar eBay Token"

#include <atomic>
#include <cstdio>
#include <libsecret/secret.h>
#include <string>
#include <thread>

namespace {

void say(const char* text, const std::string& detail = {})
{
    std::printf(detail.empty() ? "%s\n" : "%s %s\n", text, detail.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: keyring-writer KIND DESCRIPTION\n");
        return 2;
    }
    std::atomic<bool> done = false;
    // Standard input closing ends the writes.
    std::thread watcher([&done] {
        while (std::fgetc(stdin) != EOF) {
        }
        done = true;
    });
    GError* error = nullptr;
    SecretService* service =
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    long count = 0;
    while (service && !error && !done) {
        const std::string generic = "other-program-" + std::to_string(count);
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("xdg:schema"), argv[1]);
        g_hash_table_insert(attributes, const_cast<char*>("description"), argv[2]);
        g_hash_table_insert(attributes, const_cast<char*>("service"), argv[2]);
        g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>("other program"));
        g_hash_table_insert(attributes, const_cast<char*>("generic"), const_cast<char*>(generic.c_str()));
        SecretValue* value = secret_value_new("other program's secret", -1, "text/plain");
        if (secret_service_store_sync(service, nullptr, attributes, SECRET_COLLECTION_DEFAULT, "other program", value,
                                      nullptr, &error))
            (void)secret_service_clear_sync(service, nullptr, attributes, nullptr, &error);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        if (!error && ++count == 1)
            say("writing");
    }
    if (error) {
        say("failed", error->message);
        g_error_free(error);
    } else {
        say("wrote", std::to_string(count));
    }
    if (service)
        g_object_unref(service);
    watcher.join();
    return error ? 1 : 0;
}
