# Behaviour of the sandbox's rauc stand-in for the demo: prints its progress
# in separate chunks, as the real tool does, and succeeds.
for step in "  0% Installing" " 10% Determining slot states" " 20% Checking bundle" \
            " 40% Checking manifest contents" " 60% Determining target install group"; do
    printf '%s\n' "$step"
    sleep 0.5
done
for pct in 62 70 80 90 99; do
    printf '%3d%% Copying image to rootfs.1' "$pct"
    sleep 0.7
done
printf '100%% Installing done.\n'
printf 'idle\nInstalling `%s` succeeded\n' "$2"
