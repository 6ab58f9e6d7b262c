#pragma once

// What the outputs to the plant cost a watch: CPU per reading of kv4730-cli watch with MQTT
// (to Debian's mosquitto) and the metrics endpoint on, against the same watch with plain
// output, at 20 readings a second; and the memory of the outputs over an hour's worth of
// readings, with the broker there and with it away. Prints the figures with their ratios and
// goals; 0 when they were taken, 1 (with the reason on standard error) when not.
int printOutputsCost();
