// The default project's application: blinks the red LED.

void APPLICATION(void)
{
    while (1) {
        pulseLEDR();
        waitDelay(50);
    }
}
