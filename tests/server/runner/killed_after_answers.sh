#!/bin/sh
# Stands in for a server that answers everything and is then killed, as a
# crash at exit would: its output is the expected one, only its status is not.
cat
kill -KILL $$
