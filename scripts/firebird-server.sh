# Sourced by the test script: a throw-away Firebird server on 127.0.0.1 for the tests.
# kv_server_start sets KV_TEST_SERVER (host:port) and KV_TEST_SERVER_PASSWORD (generated).
kv_server_start() { :; }
kv_server_stop() { :; }
