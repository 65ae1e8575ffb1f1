// SPDX-License-Identifier: GPL-2.0
/*
 * wanemu - an emulated synchronous serial card for the generic HDLC layer
 *
 * Without a cable the card has no line attached. It keeps the physical
 * settings that a real card would program into its serial controller,
 * hands every protocol request to the generic HDLC layer (hdlc_ioctl), and
 * drops the frames that the protocols transmit, counting them. With it the
 * WAN tools can be run against the kernel's own HDLC protocols on a machine
 * without a WAN card.
 *
 * The module parameter crossover (writable at run time in
 * /sys/module/wanemu/parameters/crossover) cables port 0 to port 1, as two
 * routers are cabled back to back: what one port transmits goes up the
 * other's receive path, counted in the sender's tx and the receiver's rx
 * statistics. A frame is still dropped and counted when the other port is
 * not running or either port has no DCD.
 *
 * The card has two ports, registered as hdlcN devices in this order:
 *
 *   port 0  a full serial port: V.35, V.24, X.21, E1 and T1 interfaces,
 *           every clock source, loopback, and for E1 and T1 a timeslot map;
 *           every line encoding and CRC of the generic HDLC interface.
 *   port 1  a port whose line is fixed in hardware. Like a driver without
 *           physical settings it passes every request to the HDLC layer, so
 *           the interface query and every interface kind are refused with
 *           EINVAL. Its controller knows only NRZ and NRZI, and only the
 *           ITU-T CRCs (or none).
 *
 * Both ports take the driver-private request SIOCDEVPRIVATE from a user
 * with CAP_NET_ADMIN and record it. What the card saw can be read in
 * debugfs, under wanemu/:
 *
 *   ports    one line per port: interface kind, clock source and rate,
 *            loopback and timeslot map, the encoding and CRC with which the
 *            running protocol attached, and the number of dropped frames;
 *   private  the private requests received, oldest first (the last
 *            WANEMU_LOG_SIZE of them), one line each.
 *
 * and each port's DCD line can be read and set there, as 0 or 1:
 *
 *   portN/dcd  1 (the default) while the line gives DCD. The carrier of a
 *            running port follows it, and so does the generic HDLC layer,
 *            which starts and stops the protocol on carrier changes; a port
 *            takes its carrier from it when it is opened.
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/debugfs.h>
#include <linux/hdlc.h>
#include <linux/if.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/netdevice.h>
#include <linux/rtnetlink.h>
#include <linux/seq_file.h>
#include <linux/skbuff.h>
#include <linux/sockios.h>
#include <linux/uaccess.h>

#define WANEMU_PORTS 2
#define WANEMU_LOG_SIZE 32

/* E1 carries frame alignment in timeslot 0; timeslots 1 to 31 carry data. */
#define E1_DATA_SLOTS 0xfffffffeU
/* T1 has 24 channels. */
#define T1_DATA_SLOTS 0x00ffffffU

struct wanemu_port {
	struct net_device *dev;
	unsigned int index;
	/* The DCD line, set through debugfs; read by the transmit path. */
	bool dcd;
	/* Whether the line settings can be set and read. */
	bool has_line;
	/* The line: an IF_IFACE_* kind and te1_settings (whose first
	 * fields are sync_serial_settings), kept only when has_line.
	 */
	u32 iface;
	te1_settings line;
	/* The encoding and CRC with which the running protocol attached. */
	unsigned short encoding;
	unsigned short parity;
};

struct wanemu_private_record {
	char name[IFNAMSIZ];
	int cmd;
	unsigned int type;
	unsigned int size;
	bool has_data;
};

static struct wanemu_port *ports[WANEMU_PORTS];
static struct dentry *debug_dir;

static bool crossover;
module_param(crossover, bool, 0644);
MODULE_PARM_DESC(crossover,
		 "cable port 0 to port 1 (default: no line, frames dropped)");

/* The private request log, a ring of the most recent requests. */
static DEFINE_MUTEX(log_lock);
static struct wanemu_private_record private_log[WANEMU_LOG_SIZE];
static unsigned int private_count;

static struct wanemu_port *dev_to_port(struct net_device *dev)
{
	return dev_to_hdlc(dev)->priv;
}

static bool is_te1(u32 iface)
{
	return iface == IF_IFACE_E1 || iface == IF_IFACE_T1;
}

static size_t line_size(u32 iface)
{
	return is_te1(iface) ? sizeof(te1_settings) :
			       sizeof(sync_serial_settings);
}

/* --- line settings --------------------------------------------------- */

static int wanemu_get_line(struct wanemu_port *port, struct if_settings *ifs)
{
	const size_t size = line_size(port->iface);

	ifs->type = port->iface;
	if (ifs->size < size) {
		ifs->size = size; /* data size wanted */
		return -ENOBUFS;
	}
	if (copy_to_user(ifs->ifs_ifsu.te1, &port->line, size))
		return -EFAULT;
	ifs->size = size;
	return 0;
}

static int wanemu_set_line(struct wanemu_port *port, struct if_settings *ifs)
{
	/* IF_IFACE_SYNC_SERIAL sets the line but keeps the interface kind. */
	const u32 iface =
		ifs->type == IF_IFACE_SYNC_SERIAL ? port->iface : ifs->type;
	te1_settings new_line = {};
	size_t size = sizeof(sync_serial_settings);
	bool has_slot_map = false;

	if (!capable(CAP_NET_ADMIN))
		return -EPERM;

	/*
	 * A V.35, V.24 or X.21 request carries sync_serial_settings; an E1
	 * or T1 request carries te1_settings, whose slot map is part of it.
	 * A request that only keeps the kind may carry either.
	 */
	if (ifs->size < sizeof(sync_serial_settings))
		return -EINVAL;
	if (is_te1(ifs->type)) {
		if (ifs->size < sizeof(te1_settings))
			return -EINVAL;
		size = sizeof(te1_settings);
		has_slot_map = true;
	} else if (is_te1(iface) && ifs->size >= sizeof(te1_settings)) {
		size = sizeof(te1_settings);
		has_slot_map = true;
	}
	if (copy_from_user(&new_line, ifs->ifs_ifsu.te1, size))
		return -EFAULT;

	switch (new_line.clock_type) {
	case CLOCK_EXT:
	case CLOCK_TXFROMRX:
		/* The line gives the clock: there is no rate to keep. */
		new_line.clock_rate = 0;
		break;
	case CLOCK_INT:
	case CLOCK_TXINT:
		if (new_line.clock_rate == 0)
			return -EINVAL;
		break;
	default:
		return -EINVAL; /* no such clock setting */
	}

	if (new_line.loopback != 0 && new_line.loopback != 1)
		return -EINVAL;

	if (!is_te1(iface)) {
		new_line.slot_map = 0;
	} else if (!has_slot_map) {
		new_line.slot_map = port->line.slot_map;
	} else if (iface == IF_IFACE_E1) {
		/* An empty map selects every timeslot that carries data. */
		if (new_line.slot_map == 0)
			new_line.slot_map = E1_DATA_SLOTS;
		if (new_line.slot_map & ~E1_DATA_SLOTS)
			return -EINVAL;
	} else {
		if (new_line.slot_map == 0)
			new_line.slot_map = T1_DATA_SLOTS;
		if (new_line.slot_map & ~T1_DATA_SLOTS)
			return -EINVAL;
	}

	port->iface = iface;
	port->line = new_line;
	return 0;
}

static int wanemu_ioctl(struct net_device *dev, struct if_settings *ifs)
{
	struct wanemu_port *port = dev_to_port(dev);

	if (port->has_line) {
		switch (ifs->type) {
		case IF_GET_IFACE:
			return wanemu_get_line(port, ifs);
		case IF_IFACE_V35:
		case IF_IFACE_V24:
		case IF_IFACE_X21:
		case IF_IFACE_E1:
		case IF_IFACE_T1:
		case IF_IFACE_SYNC_SERIAL:
			return wanemu_set_line(port, ifs);
		}
	}
	return hdlc_ioctl(dev, ifs);
}

/* --- private requests ------------------------------------------------ */

static int wanemu_siocdevprivate(struct net_device *dev, struct ifreq *ifr,
				 void __user *data, int cmd)
{
	struct wanemu_private_record *rec;

	if (!capable(CAP_NET_ADMIN))
		return -EPERM;

	mutex_lock(&log_lock);
	rec = &private_log[private_count % WANEMU_LOG_SIZE];
	strscpy(rec->name, dev->name, sizeof(rec->name));
	rec->cmd = cmd;
	rec->type = ifr->ifr_settings.type;
	rec->size = ifr->ifr_settings.size;
	rec->has_data = ifr->ifr_settings.ifs_ifsu.sync != NULL;
	private_count++;
	mutex_unlock(&log_lock);

	/* The card has one private command; the others are not ours. */
	if (cmd != SIOCDEVPRIVATE)
		return -EOPNOTSUPP;
	return 0;
}

/* --- data path ------------------------------------------------------- */

static int wanemu_attach(struct net_device *dev, unsigned short encoding,
			 unsigned short parity)
{
	struct wanemu_port *port = dev_to_port(dev);

	if (port->has_line) {
		if (encoding < ENCODING_NRZ || encoding > ENCODING_MANCHESTER)
			return -EINVAL;
		if (parity < PARITY_NONE || parity > PARITY_CRC32_PR1_CCITT)
			return -EINVAL;
	} else {
		if (encoding != ENCODING_NRZ && encoding != ENCODING_NRZI)
			return -EINVAL;
		if (parity != PARITY_NONE && parity != PARITY_CRC16_PR0_CCITT &&
		    parity != PARITY_CRC16_PR1_CCITT &&
		    parity != PARITY_CRC32_PR0_CCITT &&
		    parity != PARITY_CRC32_PR1_CCITT)
			return -EINVAL;
	}
	port->encoding = encoding;
	port->parity = parity;
	return 0;
}

/* The port at the other end of the cable. */
static struct wanemu_port *wanemu_peer(const struct wanemu_port *port)
{
	return ports[WANEMU_PORTS - 1 - port->index];
}

/*
 * The peer's close clears its running bit and waits for a grace period
 * (dev_deactivate_many) before ndo_stop, and a transmit runs inside one:
 * a peer seen running here keeps its protocol while the frame goes up.
 */
static bool wanemu_cabled(const struct wanemu_port *port,
			  const struct wanemu_port *peer)
{
	return READ_ONCE(crossover) && peer && netif_running(peer->dev) &&
	       READ_ONCE(port->dcd) && READ_ONCE(peer->dcd);
}

static netdev_tx_t wanemu_xmit(struct sk_buff *skb, struct net_device *dev)
{
	struct wanemu_port *port = dev_to_port(dev);
	struct wanemu_port *peer = wanemu_peer(port);
	unsigned int len = skb->len;

	if (!wanemu_cabled(port, peer)) {
		dev->stats.tx_dropped++;
		dev_kfree_skb(skb);
		return NETDEV_TX_OK;
	}

	/* The frame leaves this host's socket and state behind on the wire. */
	skb_orphan(skb);
	skb_scrub_packet(skb, true);
	dev->stats.tx_packets++;
	dev->stats.tx_bytes += len;
	/* As a receiving driver hands a frame to the HDLC layer. */
	skb->protocol = hdlc_type_trans(skb, peer->dev);
	peer->dev->stats.rx_packets++;
	peer->dev->stats.rx_bytes += len;
	netif_rx(skb);
	return NETDEV_TX_OK;
}

/* The carrier of a running port is its DCD line. Called with RTNL held. */
static void wanemu_set_carrier(struct wanemu_port *port)
{
	if (port->dcd)
		netif_carrier_on(port->dev);
	else
		netif_carrier_off(port->dev);
}

static int wanemu_open(struct net_device *dev)
{
	int result = hdlc_open(dev);

	if (result)
		return result;
	wanemu_set_carrier(dev_to_port(dev));
	netif_start_queue(dev);
	return 0;
}

static int wanemu_close(struct net_device *dev)
{
	netif_stop_queue(dev);
	hdlc_close(dev);
	return 0;
}

static const struct net_device_ops wanemu_ops = {
	.ndo_open = wanemu_open,
	.ndo_stop = wanemu_close,
	.ndo_start_xmit = hdlc_start_xmit,
	.ndo_siocwandev = wanemu_ioctl,
	.ndo_siocdevprivate = wanemu_siocdevprivate,
};

/* --- debugfs --------------------------------------------------------- */

static const char *iface_name(u32 iface)
{
	switch (iface) {
	case IF_IFACE_V35:
		return "v35";
	case IF_IFACE_V24:
		return "v24";
	case IF_IFACE_X21:
		return "x21";
	case IF_IFACE_E1:
		return "e1";
	case IF_IFACE_T1:
		return "t1";
	}
	return "?";
}

static int ports_show(struct seq_file *m, void *v)
{
	int i;

	rtnl_lock();
	for (i = 0; i < WANEMU_PORTS; i++) {
		const struct wanemu_port *port = ports[i];

		if (!port)
			continue;
		seq_printf(m, "%s port %u", port->dev->name, port->index);
		if (port->has_line) {
			const te1_settings *line = &port->line;

			seq_printf(m, " iface %s clock %u rate %u loopback %u",
				   iface_name(port->iface), line->clock_type,
				   line->clock_rate, line->loopback);
			seq_printf(m, " slotmap 0x%08x", line->slot_map);
		} else {
			seq_puts(m, " iface fixed");
		}
		seq_printf(m, " encoding %u parity %u dropped %lu\n",
			   port->encoding, port->parity,
			   port->dev->stats.tx_dropped);
	}
	rtnl_unlock();
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(ports);

static int private_show(struct seq_file *m, void *v)
{
	unsigned int first, i;

	mutex_lock(&log_lock);
	first = 0;
	if (private_count > WANEMU_LOG_SIZE)
		first = private_count - WANEMU_LOG_SIZE;
	for (i = first; i < private_count; i++) {
		const struct wanemu_private_record *rec =
			&private_log[i % WANEMU_LOG_SIZE];

		seq_printf(m,
			   "%s SIOCDEVPRIVATE+%d type 0x%x size %u data %s\n",
			   rec->name, rec->cmd - SIOCDEVPRIVATE, rec->type,
			   rec->size, rec->has_data ? "set" : "null");
	}
	mutex_unlock(&log_lock);
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(private);

static int dcd_get(void *data, u64 *value)
{
	const struct wanemu_port *port = data;

	*value = READ_ONCE(port->dcd);
	return 0;
}

/* RTNL orders a change of DCD with the port's open and close. */
static int dcd_set(void *data, u64 value)
{
	struct wanemu_port *port = data;

	if (value > 1)
		return -EINVAL;
	rtnl_lock();
	WRITE_ONCE(port->dcd, value);
	if (netif_running(port->dev))
		wanemu_set_carrier(port);
	rtnl_unlock();
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(dcd_fops, dcd_get, dcd_set, "%llu\n");

static void wanemu_debugfs_port(struct wanemu_port *port)
{
	char name[16];
	struct dentry *dir;

	snprintf(name, sizeof(name), "port%u", port->index);
	dir = debugfs_create_dir(name, debug_dir);
	debugfs_create_file_unsafe("dcd", 0644, dir, port, &dcd_fops);
}

/* --- module ---------------------------------------------------------- */

static void wanemu_remove_ports(void)
{
	int i;

	for (i = WANEMU_PORTS - 1; i >= 0; i--) {
		struct wanemu_port *port = ports[i];

		if (!port)
			continue;
		ports[i] = NULL;
		if (port->dev->reg_state == NETREG_REGISTERED)
			unregister_hdlc_device(port->dev);
		free_netdev(port->dev);
		kfree(port);
	}
}

static int __init wanemu_init(void)
{
	int i, result;

	for (i = 0; i < WANEMU_PORTS; i++) {
		struct wanemu_port *port = kzalloc(sizeof(*port), GFP_KERNEL);
		hdlc_device *hdlc;

		if (!port) {
			result = -ENOMEM;
			goto fail;
		}
		port->dev = alloc_hdlcdev(port);
		if (!port->dev) {
			kfree(port);
			result = -ENOMEM;
			goto fail;
		}
		ports[i] = port;
		port->index = i;
		port->dcd = true;
		port->has_line = i == 0;
		/* A port starts as V.35 taking its clock from the line. */
		port->iface = IF_IFACE_V35;
		port->line.clock_type = CLOCK_EXT;

		hdlc = dev_to_hdlc(port->dev);
		hdlc->attach = wanemu_attach;
		hdlc->xmit = wanemu_xmit;
		port->dev->netdev_ops = &wanemu_ops;
		port->dev->tx_queue_len = 50;

		result = register_hdlc_device(port->dev);
		if (result) {
			pr_err("unable to register port %d\n", i);
			goto fail;
		}
		netdev_info(port->dev, "emulated serial port %d\n", i);
	}

	debug_dir = debugfs_create_dir(KBUILD_MODNAME, NULL);
	debugfs_create_file("ports", 0444, debug_dir, NULL, &ports_fops);
	debugfs_create_file("private", 0444, debug_dir, NULL, &private_fops);
	for (i = 0; i < WANEMU_PORTS; i++)
		wanemu_debugfs_port(ports[i]);
	return 0;

fail:
	wanemu_remove_ports();
	return result;
}

static void __exit wanemu_exit(void)
{
	debugfs_remove_recursive(debug_dir);
	wanemu_remove_ports();
}

module_init(wanemu_init);
module_exit(wanemu_exit);

MODULE_DESCRIPTION("Emulated synchronous serial card for generic HDLC");
MODULE_LICENSE("GPL");
