// The builder's messages, each one upper-case line naming what it is about.
#ifndef GAMEPACK_DRIVER_MESSAGES_H
#define GAMEPACK_DRIVER_MESSAGES_H

constexpr const char MSG_CANNOT_OPEN[] = "CANNOT OPEN (%s)\n";
constexpr const char MSG_TOO_LARGE[] = "TOO LARGE (%s)\n";
constexpr const char MSG_CANNOT_WRITE[] = "CANNOT WRITE (%s)\n";
constexpr const char MSG_TOO_MANY_TEXTS[] = "TOO MANY TEXTS (%s)\n";
constexpr const char MSG_TOO_MANY_FACES[] = "TOO MANY FACES (%s)\n";
constexpr const char MSG_TOO_MANY_GRAPHICS[] = "TOO MANY GRAPHICS (%s)\n";
constexpr const char MSG_TOO_MANY_RECORDS[] = "TOO MANY RECORDS (%s)\n";
constexpr const char MSG_TOO_MANY_CHARACTERS[] = "TOO MANY CHARACTERS (%s)\n";
constexpr const char MSG_TOO_LONG[] = "TOO LONG (%s)\n";
constexpr const char MSG_IMAGE_TOO_LARGE[] = "IMAGE TOO LARGE (%s)\n";
constexpr const char MSG_TOO_MANY_CHUNKS[] = "TOO MANY CHUNKS (%s)\n";
constexpr const char MSG_BAD_SIZE[] = "BAD SIZE (%s)\n";

#endif
