/* A program built against an installed libkvsdk, as its users build theirs: it checks that
 * the library it runs with is the version given as its argument and that a call reaching the
 * system (listing the reader endpoints) works. */
#include <kvsdk.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    unsigned major = 0;
    unsigned minor = 0;
    if (argc != 2 || sscanf(argv[1], "%u.%u", &major, &minor) != 2) {
        fprintf(stderr, "usage: kvsdk_consumer MAJOR.MINOR[.PATCH]\n");
        return 2;
    }
    const uint32_t version = KV_GetVersion();
    if (version != ((major << 16) | minor)) {
        fprintf(stderr, "libkvsdk reports version %u.%u, expected %u.%u\n", (unsigned)(version >> 16),
                (unsigned)(version & 0xFFFFu), major, minor);
        return 1;
    }
    uint32_t list = 0;
    uint32_t count = 0;
    if (KV_InitializeLib() != KV_SUCCESS || KV_FindEndPoints(&list, 3, &count) != KV_SUCCESS ||
        KV_CloseResource(list) != KV_SUCCESS || KV_CloseResource(list) != KV_FAIL ||
        KV_Uninitialize() != KV_SUCCESS) {
        fprintf(stderr, "libkvsdk calls failed\n");
        return 1;
    }
    printf("libkvsdk %u.%u: %u reader endpoints\n", major, minor, (unsigned)count);
    return EXIT_SUCCESS;
}
