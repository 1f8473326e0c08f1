/* libmodbus as the second implementation of Modbus for the tests.
 *   modbus_peer tcp HOST PORT STEP...     a TCP client
 *   modbus_peer rtu DEVICE STEP...        an RTU client at 115200 8N1
 *   modbus_peer server PORT               libmodbus's own TCP server (one client at a time)
 *   modbus_peer rtu-server DEVICE         libmodbus's RTU server of unit 1 at 115200 8N1, on the
 *                                         datastore of fixtures/modbus_server.py*
 * Steps: u:ID (unit), rb:A:N rib:A:N rr:A:N rir:A:N (reads), wb:A:V wr:A:V
 * (single writes), wbs:A:V,V,... wrs:A:V,V,... (multiple writes), raw:HEX (unit
 * identifier, function code and data as given, sent with
 * modbus_send_raw_request; prints the answer's data in hexadecimal), each
 * printing one line: the values read (decimal, blank separated), "ok" for a
 * write, or "ERR <name>" (EMBXILFUN, EMBXILADD, EMBXILVAL, ETIMEDOUT, ...).
 * The answer time-out is one second. */
#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Turns the errno left by a failed libmodbus call into the word printed after "ERR". The EMBX
   names are exceptions answered by the other side, the other EMB names are raised by the library
   itself, and a code without a case prints as EOTHER. */
static const char* ErrorName(int e) {
  switch (e) {
  case EMBXILFUN: return "EMBXILFUN";
  case EMBXILADD: return "EMBXILADD";
  case EMBXILVAL: return "EMBXILVAL";
  case EMBXSFAIL: return "EMBXSFAIL";
  case EMBBADCRC: return "EMBBADCRC";
  case EMBBADDATA: return "EMBBADDATA";
  case EMBBADEXC: return "EMBBADEXC";
  case EMBMDATA: return "EMBMDATA";
  case EMBBADSLAVE: return "EMBBADSLAVE";
  case ETIMEDOUT: return "ETIMEDOUT";
  case ECONNRESET: return "ECONNRESET";
  default: return "EOTHER";
  }
}

/* Stores comma separated integers in out and returns their count, at most max. strtol moves text
   past each number, and base 0 also takes hexadecimal and octal: "1,0x10,3" stores 1, 16 and 3 and
   returns 3. Empty text returns 0. */
static int List(const char* text, int* out, int max) {
  int n = 0;
  while (*text && n < max) {
    out[n++] = (int)strtol(text, (char**)&text, 0);
    if (*text == ',') ++text;
  }
  return n;
}

static int Serve(int port) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  /* Only the holding registers have entries, so a request for coils or inputs falls outside its
     table and is answered with an exception. Register i holds i * 7: register 10 reads 70, which
     makes a shifted address visible in the value. */
  modbus_mapping_t* map = modbus_mapping_new(0, 0, 200, 0);
  for (int i = 0; i < 200; ++i) map->tab_registers[i] = (uint16_t)(i * 7);
  int server = modbus_tcp_listen(ctx, 1);
  if (server < 0) return 1;
  printf("ready\n");
  /* Output to a pipe is buffered, so without the flush a parent waiting for this line would not
     see it. The port is already listening here. */
  fflush(stdout);
  for (;;) {
    modbus_tcp_accept(ctx, &server);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
      int rc = modbus_receive(ctx, query);
      /* A result of 0 calls for no reply and keeps the connection; -1, as when the client
         disconnects, leads back to accept for the next one. */
      if (rc > 0) modbus_reply(ctx, query, rc, map);
      else if (rc == -1) break;
    }
  }
}

/* The seeded datastore of the client tests (as in fixtures/modbus_server.py). */
static int ServeRtu(const char* device) {
  static const uint8_t coils[16] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  static const uint8_t inputs[8] = {0, 1, 1, 0, 0, 0, 0, 1};
  static const uint16_t holding[10] = {0x1234, 0x5678, 0xFFFF, 0x0102, 0x0304, 0x0506, 0x0708, 0x0000, 0x3F80, 0xFFFE};
  static const uint16_t input[10] = {0x0042, 0xFFFF, 0x1234, 0x5678, 0x0000, 0x4000, 0, 0, 0, 0x3FF0};
  modbus_t* ctx = modbus_new_rtu(device, 115200, 'N', 8, 1);
  /* The seeds fill only the first ten of each register table; holding registers 10 to 49 and input
     registers 10 to 19 stay zero, as modbus_mapping_new clears them. */
  modbus_mapping_t* map = modbus_mapping_new(16, 8, 50, 20);
  if (!ctx || !map) return 1;
  memcpy(map->tab_bits, coils, sizeof coils);
  memcpy(map->tab_input_bits, inputs, sizeof inputs);
  memcpy(map->tab_registers, holding, sizeof holding);
  memcpy(map->tab_input_registers, input, sizeof input);
  modbus_set_slave(ctx, 1);
  if (modbus_connect(ctx) != 0) return 1;
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    int rc = modbus_receive(ctx, query);
    /* There is no client connection to lose on a serial line, so a query for another unit (0) or a
       receive error (-1) just leads to the next receive. */
    if (rc > 0) modbus_reply(ctx, query, rc, map);
  }
}

/* Exits with 2 for unusable arguments, 3 without a context and 4 when connecting fails. Once the
   steps have run the result is 0 even if some printed ERR, so callers must read the output. */
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (strcmp(argv[1], "server") == 0) return Serve(atoi(argv[2]));
  if (strcmp(argv[1], "rtu-server") == 0) return ServeRtu(argv[2]);
  modbus_t* ctx;
  int first;
  if (strcmp(argv[1], "tcp") == 0 && argc >= 4) {
    ctx = modbus_new_tcp(argv[2], atoi(argv[3]));
    first = 4;
  } else if (strcmp(argv[1], "rtu") == 0) {
    ctx = modbus_new_rtu(argv[2], 115200, 'N', 8, 1);
    first = 3;
  } else {
    return 2;
  }
  if (!ctx) return 3;
  modbus_set_slave(ctx, 1);
  modbus_set_response_timeout(ctx, 1, 0);
  if (modbus_connect(ctx) != 0) {
    printf("ERR connect %s\n", modbus_strerror(errno));
    return 4;
  }
  for (int i = first; i < argc; ++i) {
    char kind[8] = {0};
    int address = 0, count = 0;
    const char* step = argv[i];
    const char* colon = strchr(step, ':');
    /* A kind may have at most seven characters, so that the zero-filled last byte of the array
       still ends the string for strcmp. */
    if (!colon || colon - step >= (int)sizeof kind) continue;
    memcpy(kind, step, (size_t)(colon - step));
    const char* rest = colon + 1;
    if (strcmp(kind, "raw") == 0) {
      uint8_t request[260], answer[MODBUS_MAX_ADU_LENGTH];
      int n = 0;
      /* Two digits make one byte, so "0103" becomes 01 03; an odd last digit is dropped, and the
         bound keeps the bytes within request. */
      for (const char* h = rest; h[0] && h[1] && n < 260; h += 2) {
        char pair[3] = {h[0], h[1], 0};
        request[n++] = (uint8_t)strtol(pair, NULL, 16);
      }
      /* Sending and receiving share one failure path, since both leave their reason in errno. */
      int rc = modbus_send_raw_request(ctx, request, n) < 0 ? -1 : modbus_receive_confirmation(ctx, answer);
      if (rc < 0) {
        printf("ERR %s\n", ErrorName(errno));
        modbus_flush(ctx);
      } else {
        const int offset = modbus_get_header_length(ctx);
        /* The header length is the index of the function code. A refusal sets its high bit, so 03
           comes back as 83 with the exception code in the next byte; receiving the raw answer does
           not turn that into an error, hence the check here. */
        if (answer[offset] & 0x80) {
          const int code = answer[offset + 1];
          printf("ERR %s\n", code == 1 ? "EMBXILFUN" : code == 2 ? "EMBXILADD" : code == 3 ? "EMBXILVAL" : "EOTHER");
        } else {
          /* Printing starts at the unit identifier, one byte before the function code, and leaves
             out the two CRC bytes of RTU. An RTU answer 01 03 02 00 2A plus CRC has rc 7 and end
             5, and prints 010302002A. */
          const int end = rc - (strcmp(argv[1], "rtu") == 0 ? 2 : 0);
          for (int k = offset - 1; k < end; ++k) printf("%02X", answer[k]);
          printf("\n");
        }
      }
      fflush(stdout);
      continue;
    }
    if (strcmp(kind, "u") == 0) {
      modbus_set_slave(ctx, atoi(rest));
      continue;
    }
    /* Leaves rest at the text behind the address: "rr:0x10:2" gives address 16, and rest becomes
       "2" once the colon is skipped. */
    address = (int)strtol(rest, (char**)&rest, 0);
    if (*rest == ':') ++rest;
    int rc = -1;
    if (strcmp(kind, "rb") == 0 || strcmp(kind, "rib") == 0) {
      count = atoi(rest);
      /* As large as the most bits libmodbus reads at once; it refuses a larger count with EMBMDATA
         before writing here. The 125 registers below follow the same rule. */
      uint8_t bits[2000];
      rc = kind[1] == 'b' ? modbus_read_bits(ctx, address, count, bits) : modbus_read_input_bits(ctx, address, count, bits);
      if (rc >= 0) {
        for (int k = 0; k < rc; ++k) printf(k ? " %d" : "%d", bits[k]);
        printf("\n");
      }
    } else if (strcmp(kind, "rr") == 0 || strcmp(kind, "rir") == 0) {
      count = atoi(rest);
      uint16_t regs[125];
      rc = kind[1] == 'r' ? modbus_read_registers(ctx, address, count, regs)
                          : modbus_read_input_registers(ctx, address, count, regs);
      if (rc >= 0) {
        for (int k = 0; k < rc; ++k) printf(k ? " %u" : "%u", regs[k]);
        printf("\n");
      }
    } else if (strcmp(kind, "wb") == 0) {
      rc = modbus_write_bit(ctx, address, atoi(rest));
      if (rc >= 0) printf("ok\n");
    } else if (strcmp(kind, "wr") == 0) {
      rc = modbus_write_register(ctx, address, (uint16_t)strtol(rest, NULL, 0));
      if (rc >= 0) printf("ok\n");
    } else if (strcmp(kind, "wbs") == 0) {
      int values[2000];
      uint8_t bits[2000];
      int n = List(rest, values, 2000);
      for (int k = 0; k < n; ++k) bits[k] = (uint8_t)values[k];
      rc = modbus_write_bits(ctx, address, n, bits);
      if (rc >= 0) printf("ok\n");
    } else if (strcmp(kind, "wrs") == 0) {
      /* The library's own limit for one write is 123 registers, so a list of 124 or 125 values
         fails there with EMBMDATA. Values wrap to 16 bits: -1 is sent as 65535. */
      int values[125];
      uint16_t regs[125];
      int n = List(rest, values, 125);
      for (int k = 0; k < n; ++k) regs[k] = (uint16_t)values[k];
      rc = modbus_write_registers(ctx, address, n, regs);
      if (rc >= 0) printf("ok\n");
    } else {
      printf("ERR step\n");
      continue;
    }
    if (rc < 0) {
      printf("ERR %s\n", ErrorName(errno));
      /* Drops bytes still unread, so that the remains of a failed exchange are not taken for the
         answer to the next step. */
      modbus_flush(ctx);
    }
    fflush(stdout);
  }
  modbus_close(ctx);
  modbus_free(ctx);
  return 0;
}
